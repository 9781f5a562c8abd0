#!/usr/bin/python3
"""Writes an ISO file laid out as Microsoft ships Windows installation media: the files of FOLDER
in a UDF file system only, the ISO 9660 tree holding nothing but a README.

usage: make_udf_iso.py FOLDER OUTPUT [--upper-case] [--iso9660-from FOLDER2] [--boot-leads-back]
                      [--boot-image-claims BYTES]

--upper-case   names every UDF file and folder in capitals (SOURCES/BOOT.WIM), as some media do
--iso9660-from lays FOLDER2's files (8.3 names in capitals) into the ISO 9660 tree instead of the README
--boot-leads-back damages the written file system: the top folder's entry boot/ leads back to the
               top folder, so that boot/boot/boot... never ends
--boot-image-claims damages the written file system: the file entry of sources/boot.wim says it
               holds BYTES, which its extents do not
A link in FOLDER becomes a UDF symbolic link.
"""
import argparse
import io
import os

import pycdlib

BLOCK = 2048
FILE_IDENTIFIER_TAG = 257
FILE_ENTRY_TAG = 261
PARENT = 0x08


def crc_itu(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021 if crc & 0x8000 else crc << 1) & 0xFFFF
    return crc


def retag(image, offset, length):
    """Gives the descriptor at Offset (Length bytes) the CRC and checksum of what it now holds."""
    body = bytes(image[offset + 16:offset + length])
    image[offset + 8:offset + 10] = crc_itu(body).to_bytes(2, 'little')
    image[offset + 10:offset + 12] = len(body).to_bytes(2, 'little')
    image[offset + 4] = sum(image[offset + i] for i in range(16) if i != 4) & 0xFF


def file_identifiers(image, block):
    """The file identifier descriptors in Block: (offset, characteristics, name, ICB block)."""
    offset = block * BLOCK
    while int.from_bytes(image[offset:offset + 2], 'little') == FILE_IDENTIFIER_TAG:
        characteristics = image[offset + 18]
        name_length = image[offset + 19]
        implementation_length = int.from_bytes(image[offset + 36:offset + 38], 'little')
        name_start = offset + 38 + implementation_length
        name = bytes(image[name_start + 1:name_start + name_length]) if name_length else b''
        icb = int.from_bytes(image[offset + 24:offset + 28], 'little')
        yield offset, characteristics, name, icb
        offset += (38 + implementation_length + name_length + 3) & ~3


def lead_boot_back(path):
    image = bytearray(open(path, 'rb').read())
    for block in range(len(image) // BLOCK):
        entries = list(file_identifiers(image, block))
        parents = [icb for _, characteristics, _, icb in entries if characteristics & PARENT]
        boots = [offset for offset, _, name, _ in entries if name.lower() == b'boot']
        if parents and boots:
            # The top folder's parent entry leads to the top folder itself.
            image[boots[0] + 24:boots[0] + 28] = parents[0].to_bytes(4, 'little')
            name_length = image[boots[0] + 19]
            implementation_length = int.from_bytes(image[boots[0] + 36:boots[0] + 38], 'little')
            retag(image, boots[0], 38 + implementation_length + name_length)
            open(path, 'wb').write(image)
            return
    raise SystemExit('no boot/ entry beside a parent entry in ' + path)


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


def claim_size(path, real_size, claimed):
    """Makes the one file entry of Real_size bytes say it holds Claimed bytes."""
    image = bytearray(open(path, 'rb').read())
    for start in range(0, len(image), BLOCK):
        if int.from_bytes(image[start:start + 2], 'little') != FILE_ENTRY_TAG:
            continue
        if int.from_bytes(image[start + 56:start + 64], 'little') != real_size:
            continue
        image[start + 56:start + 64] = claimed.to_bytes(8, 'little')
        extended = int.from_bytes(image[start + 168:start + 172], 'little')
        allocations = int.from_bytes(image[start + 172:start + 176], 'little')
        retag(image, start, 176 + extended + allocations)
        open(path, 'wb').write(image)
        return
    raise SystemExit('no file entry of %d bytes in %s' % (real_size, path))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('folder')
    parser.add_argument('output')
    parser.add_argument('--upper-case', action='store_true')
    parser.add_argument('--iso9660-from')
    parser.add_argument('--boot-leads-back', action='store_true')
    parser.add_argument('--boot-image-claims', type=int)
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
    if arguments.boot_leads_back:
        lead_boot_back(arguments.output)
    if arguments.boot_image_claims:
        claim_size(arguments.output, os.path.getsize(os.path.join(arguments.folder, 'sources', 'boot.wim')),
                   arguments.boot_image_claims)


if __name__ == '__main__':
    main()
