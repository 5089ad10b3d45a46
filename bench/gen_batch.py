#!/usr/bin/env python3
"""Writes COUNT small RTF files of a few formatted paragraphs each, named
noteN.rtf, into FOLDER: the files bench_pool's Batch1000 converts, for timing
`velconv --batch` as a whole process.

    python3 gen_batch.py FOLDER [COUNT]     (COUNT defaults to 1000)
"""
import os
import sys


def note(i):
    rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 "
    for p in range(1 + i % 7):
        rtf += "Note %d, paragraph {\\b %d}: some {\\i words} of text.\\par " % (i, p)
    return rtf + "}"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 1000
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        with open(os.path.join(folder, "note%d.rtf" % i), "w", newline="") as f:
            f.write(note(i))


if __name__ == "__main__":
    main()
