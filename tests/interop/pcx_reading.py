"""A small, strict reader for the 256-colour PCX files that tonarix writes.

It shares nothing with the programs' own decoder: it reads the 128-byte
header, decodes exactly Ymax + 1 rows of BytesPerLine bytes each, and takes
the last 769 bytes as the palette block. Anything a careful reader could
trip over (a run that reaches into the next row, bytes left over between
the rows and the palette, a missing marker) is reported as a fault.
"""

import struct
from dataclasses import dataclass


@dataclass
class GrayFile:
    header: bytes
    width: int
    height: int
    bytes_per_line: int
    pixels: list        # one bytes object of `width` palette indices per row
    padding: list       # the bytes of each row past `width`
    palette: list       # 256 (r, g, b) triples


class PcxFault(Exception):
    pass


def header_word(header, offset):
    return struct.unpack_from("<H", header, offset)[0]


def read_gray_file(path):
    """Reads a 256-colour PCX file, raising PcxFault for anything malformed."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 128 + 769:
        raise PcxFault(f"{path}: only {len(data)} bytes")
    header = data[:128]
    if header[0] != 10 or header[2] != 1:
        raise PcxFault(f"{path}: manufacturer {header[0]}, encoding {header[2]}")
    if header[3] != 8 or header[65] != 1:
        raise PcxFault(f"{path}: {header[3]} bits x {header[65]} planes, not 256-colour")
    width = header_word(header, 8) - header_word(header, 4) + 1
    height = header_word(header, 10) - header_word(header, 6) + 1
    bpl = header_word(header, 66)
    if bpl < width:
        raise PcxFault(f"{path}: BytesPerLine {bpl} is less than the width {width}")

    end = len(data) - 769
    if data[end] != 12:
        raise PcxFault(f"{path}: no palette marker 12 at length - 769")
    pos = 128
    pixels, padding = [], []
    for y in range(height):
        row = bytearray()
        while len(row) < bpl:
            if pos >= end:
                raise PcxFault(f"{path}: image data ends in row {y}")
            b = data[pos]
            pos += 1
            if b >= 0xC0:
                count = b & 0x3F
                if pos >= end:
                    raise PcxFault(f"{path}: count byte without its value in row {y}")
                row += bytes([data[pos]]) * count
                pos += 1
            else:
                row.append(b)
        if len(row) > bpl:
            raise PcxFault(f"{path}: a run reaches from row {y} into the next")
        pixels.append(bytes(row[:width]))
        padding.append(bytes(row[width:]))
    if pos != end:
        raise PcxFault(f"{path}: {end - pos} bytes between the last row and the palette")
    block = data[end + 1:]
    palette = [tuple(block[3 * k:3 * k + 3]) for k in range(256)]
    return GrayFile(header, width, height, bpl, pixels, padding, palette)


def rgb_bytes(gray_file):
    """The file's palette applied to its indices, as packed RGB rows."""
    lut = [bytes(c) for c in gray_file.palette]
    return b"".join(b"".join(lut[i] for i in row) for row in gray_file.pixels)
