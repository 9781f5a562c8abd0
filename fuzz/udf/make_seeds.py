#!/usr/bin/python3
"""Writes the UDF fuzz target's seed corpus: small media laid out as Windows installation media
(files in a UDF file system only), as sparse images (see fuzz_udf.cpp).

usage: make_seeds.py CORPUS_FOLDER
"""
import io
import os
import struct
import sys

import pycdlib

BLOCK = 2048


def sparse(image):
    """The image as the target reads it: its block count, then each block's bytes up to its last
    non-zero one."""
    records = [struct.pack('<I', len(image) // BLOCK)]
    for start in range(0, len(image), BLOCK):
        block = image[start:start + BLOCK].rstrip(b'\0')
        if block:
            records.append(struct.pack('<IH', start, len(block)) + block)
    return b''.join(records)


def medium(files, folders, upper=False):
    iso = pycdlib.PyCdlib()
    iso.new(udf='2.60')
    name = (lambda path: path.upper()) if upper else (lambda path: path)
    for folder in folders:
        iso.add_directory(udf_path=name(folder))
    for path, data in files:
        iso.add_fp(io.BytesIO(data), len(data), udf_path=name(path))
    readme = b'This disc contains a UDF file system.\r\n'
    iso.add_fp(io.BytesIO(readme), len(readme), iso_path='/README.TXT;1')
    out = io.BytesIO()
    iso.write_fp(out)
    iso.close()
    return out.getvalue()


KIT = [('/sources/boot.wim', b'MSWIM\0\0\0' + bytes(200)), ('/bootmgr', b'bootmgr'),
       ('/bootmgr.efi', b'MZ'), ('/boot/bcd', b'regf'), ('/boot/etfsboot.com', b'\xfa\x33\xc0'),
       ('/efi/microsoft/boot/efisys.bin', b'\xeb\x3c\x90')]
KIT_FOLDERS = ['/sources', '/boot', '/efi', '/efi/microsoft', '/efi/microsoft/boot']


def main():
    corpus = sys.argv[1]
    seeds = {
        'medium': medium(KIT, KIT_FOLDERS),
        'medium-capitals': medium(KIT, KIT_FOLDERS, upper=True),
        'no-boot-image': medium(KIT[1:], KIT_FOLDERS),
        'case-pair': medium(KIT + [('/boot/BCD', b'regf')], KIT_FOLDERS),
    }
    for name, image in seeds.items():
        with open(os.path.join(corpus, name), 'wb') as seed:
            seed.write(sparse(image))


if __name__ == '__main__':
    main()
