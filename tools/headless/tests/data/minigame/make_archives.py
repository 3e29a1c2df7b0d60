#!/usr/bin/env python3
"""Writes the archives of the "archives" scenario into the folder given:
overlap.zip  twenty names whose central-directory records all point at one stored entry;
many.zip     1200 distinct entries of 1 MiB of zeros each (about 1.3 MB, 1.2 GiB unpacked);
deep.zip     twenty empty files, each 1000 folders deep (about 80 KB, 20,000 folders unpacked);
empties.zip  2000 names whose central-directory records all point at one empty stored entry;
fine.zip     an ordinary archive with a folder."""
import os
import struct
import sys
import zipfile
import zlib


def local_header(name, method, crc, csize, usize):
    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0x21, crc, csize, usize, len(name), 0) + name


def central_record(name, method, crc, csize, usize, offset):
    return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, method, 0, 0x21, crc, csize, usize,
                       len(name), 0, 0, 0, 0, 0, offset) + name


def end_record(count, size, offset):
    return struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, size, offset, 0)


def write_archive(path, locals_, centrals):
    body = b''.join(locals_)
    directory = b''.join(centrals)
    with open(path, 'wb') as out:
        out.write(body + directory + end_record(len(centrals), len(directory), len(body)))


def overlap(path):
    data = os.urandom(4096)
    crc = zlib.crc32(data)
    names = [b'f%02d' % i for i in range(20)]
    write_archive(path, [local_header(names[0], 0, crc, len(data), len(data)) + data],
                  [central_record(name, 0, crc, len(data), len(data), 0) for name in names])


def many(path):
    plain = bytes(1 << 20)
    squeeze = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = squeeze.compress(plain) + squeeze.flush()
    crc = zlib.crc32(plain)
    locals_, centrals, offset = [], [], 0
    for i in range(1200):
        name = b'm%04d' % i
        entry = local_header(name, 8, crc, len(packed), len(plain)) + packed
        centrals.append(central_record(name, 8, crc, len(packed), len(plain), offset))
        locals_.append(entry)
        offset += len(entry)
    write_archive(path, locals_, centrals)


def deep(path):
    locals_, centrals, offset = [], [], 0
    for i in range(20):
        name = b'%02d/' % i + b'a/' * 999 + b'f'
        entry = local_header(name, 0, 0, 0, 0)
        centrals.append(central_record(name, 0, 0, 0, 0, offset))
        locals_.append(entry)
        offset += len(entry)
    write_archive(path, locals_, centrals)


def empties(path):
    names = [b'e%04d' % i for i in range(2000)]
    write_archive(path, [local_header(names[0], 0, 0, 0, 0)],
                  [central_record(name, 0, 0, 0, 0, 0) for name in names])


def fine(path):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as archive:
        archive.writestr('a.txt', 'hello ' * 1000)
        archive.writestr('d/b.txt', 'inside')


if __name__ == '__main__':
    folder = sys.argv[1]
    overlap(os.path.join(folder, 'overlap.zip'))
    many(os.path.join(folder, 'many.zip'))
    deep(os.path.join(folder, 'deep.zip'))
    empties(os.path.join(folder, 'empties.zip'))
    fine(os.path.join(folder, 'fine.zip'))
