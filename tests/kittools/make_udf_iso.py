#!/usr/bin/python3
"""Writes an ISO file laid out as Microsoft ships Windows installation media: the files of FOLDER
in a UDF file system only, the ISO 9660 tree holding nothing but a README.

usage: make_udf_iso.py FOLDER OUTPUT [--upper-case] [--iso9660-from FOLDER2]

--upper-case   names every UDF file and folder in capitals (SOURCES/BOOT.WIM), as some media do
--iso9660-from lays FOLDER2's files (8.3 names in capitals) into the ISO 9660 tree instead of the README
A link in FOLDER becomes a UDF symbolic link.
"""
import argparse
import io
import os

import pycdlib


def udf_name(name, upper):
    return name.upper() if upper else name


def add_udf_tree(iso, folder, upper):
    for top, folders, files in os.walk(folder):
        relative = os.path.relpath(top, folder)
        base = '' if relative == '.' else '/' + '/'.join(udf_name(part, upper) for part in relative.split(os.sep))
        for name in sorted(folders):
            path = os.path.join(top, name)
            if os.path.islink(path):
                iso.add_symlink(udf_symlink_path=base + '/' + udf_name(name, upper), udf_target=os.readlink(path))
            else:
                iso.add_directory(udf_path=base + '/' + udf_name(name, upper))
        for name in sorted(files):
            path = os.path.join(top, name)
            if os.path.islink(path):
                iso.add_symlink(udf_symlink_path=base + '/' + udf_name(name, upper), udf_target=os.readlink(path))
            else:
                iso.add_file(path, udf_path=base + '/' + udf_name(name, upper))


def add_iso9660_tree(iso, folder):
    for top, folders, files in os.walk(folder):
        relative = os.path.relpath(top, folder)
        base = '' if relative == '.' else '/' + '/'.join(part.upper() for part in relative.split(os.sep))
        for name in sorted(folders):
            iso.add_directory(iso_path=base + '/' + name.upper())
        for name in sorted(files):
            iso.add_file(os.path.join(top, name), iso_path=base + '/' + name.upper() + ';1')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('folder')
    parser.add_argument('output')
    parser.add_argument('--upper-case', action='store_true')
    parser.add_argument('--iso9660-from')
    arguments = parser.parse_args()
    iso = pycdlib.PyCdlib()
    iso.new(udf='2.60', interchange_level=3)
    add_udf_tree(iso, arguments.folder, arguments.upper_case)
    if arguments.iso9660_from:
        add_iso9660_tree(iso, arguments.iso9660_from)
    else:
        readme = b'This disc contains a "UDF" file system and requires an operating system\r\n' \
                 b'that supports the ISO-13346 "UDF" file system specification.\r\n'
        iso.add_fp(io.BytesIO(readme), len(readme), iso_path='/README.TXT;1')
    iso.write(arguments.output)
    iso.close()


if __name__ == '__main__':
    main()
