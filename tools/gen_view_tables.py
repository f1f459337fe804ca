#!/usr/bin/env python3
"""Writes the view tables of the memo boxes from Python's codecs.

The memo boxes show their bytes decoded in a view code and store typed characters encoded in
it.  They pair bytes as the line converters do (a lead byte 0xA1-0xFE followed by a trail byte
0xA1-0xFE for GB2312, 0x40-0xFE for Big5), and this generator gives each such pair its
character:

  view_gb2312.bin  code page 936 (Python "cp936") inside the GB2312 area, leads and trails
                   0xA1-0xFE;
  view_big5.bin    code page 950 (Python "cp950"), leads 0xA1-0xFE, trails 0x40-0xFE.

Each file is a decode table (the UTF-16 unit of each pair's character) and an encode table
(character, code) sorted by character; where several codes decode to one character, the one
the codec itself encodes to is kept, else the lowest.  The layout is in resources/FORMATS.md.

Run once by hand; the output is committed:  python3 tools/gen_view_tables.py [OUTPUT_DIR]
(default: resources/ beside this folder).  The output depends on nothing but the codecs, so
running it again writes the same bytes.
"""

import os
import struct
import sys

from gbtools.blocks import BIG5_LOWEST_TRAIL, GB_LOWEST_TRAIL, LOWEST_LEAD, UNCOVERED

VIEWS = (
    # file name, codec, lowest trail
    ("view_gb2312.bin", "cp936", GB_LOWEST_TRAIL),
    ("view_big5.bin", "cp950", BIG5_LOWEST_TRAIL),
)
HIGHEST = UNCOVERED - 1


def decode_pair(codec, lead, trail):
    try:
        text = bytes((lead, trail)).decode(codec)
    except UnicodeDecodeError:
        return None
    if len(text) != 1 or ord(text) > 0xFFFF or ord(text) < 0x80:
        return None
    return ord(text)


def build(codec, lowest_trail):
    decode = []
    codes_of = {}
    for lead in range(LOWEST_LEAD, HIGHEST + 1):
        for trail in range(lowest_trail, HIGHEST + 1):
            char = decode_pair(codec, lead, trail)
            decode.append(char or 0)
            if char is not None:
                codes_of.setdefault(char, []).append(lead * 256 + trail)
    encode = []
    for char in sorted(codes_of):
        codes = codes_of[char]
        try:
            own = chr(char).encode(codec)
        except UnicodeEncodeError:
            own = b""
        own_code = own[0] * 256 + own[1] if len(own) == 2 else None
        encode.append((char, own_code if own_code in codes else min(codes)))
    data = struct.pack("<%dH" % len(decode), *decode)
    for char, code in encode:
        data += struct.pack("<HH", char, code)
    return data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources")
    os.makedirs(out_dir, exist_ok=True)
    for name, codec, lowest_trail in VIEWS:
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(build(codec, lowest_trail))


if __name__ == "__main__":
    main()
