#!/usr/bin/env python3
"""Writes bulletin_golden.ans: the bulletin for one fixed set of fields, assembled row by row
from the layout's notation (\\xNN is one byte), independently of the C++ code."""
import pathlib
import re

ROWS = [
    (49, r"\x1B[?7h\x1B[40m\x1B[2J\x1B[15C\x1B[0;1;36m\xDC\xDC\x1B[10CQuote Number: "),
    (70, r"\x1B[5C\x1B[0;36m\xDC\xDC\x1B[1;46m\xDC\x1B[40m\xDB\xDB\xDB\xDC \x1B[0;36m\xDC\x1B[1;46m\xDF\x1B[0;36m\xDB\xDB\x1B[1;46m\xDF\x1B[40m\xDD"),
    (44, r"  \x1B[0;36m\xDC\xDB\xDB\xDB\x1B[1;46m\xDB\xDB\x1B[40m\xDB\xDB\xDF\x1B[0;36m\xDC\xDB\xDF\xDB\xDB\xDB\xDF"),
    (68, r"  \xDF\xDB\xDB\xDB\xDB\x1B[1;46m\xDF\x1B[0;36m\xDF\x1B[31m\xDC\xDC\xDC\x1B[1m\xDC\xDB\xDC\x1B[0;36m\xDF             \x1B[17m Of "),
    (25, r"   \xDF\xDB\xDF\xDF\x1B[31m\xDC\xDF\x1B[1m\xDC\xDC\xDF\xDB\xDF\xDC\xDF"),
    (40, r"    \x1B[0;31m\xDC\xDF\xDB\x1B[37m\xDB\x1B[1m\xDB\xDB\xDF\xDB\x1B[0m\xDB\x1B[1m\xDB\xDF\xDD"),
    (59, r"    \x1B[0;31m\xDF\xDC\x1B[1;41m\xDC\x1B[40m\xDB\xDC\x1B[37m\xDF\xDF\x1B[31m\xDC\x1B[41m\xDB\x1B[40m\xDC\x1B[37m\xDF"),
    (42, r"\x1B[6C\x1B[0;31m\xDF\x1B[1;41m\xDE\x1B[40m\xDB\x1B[41m\xDB\xDB\xDB\xDB\xDB\x1B[40m\xDF"),
    (70, r"\x1B[6C\x1B[0;31m\xDE\x1B[1m\xDB\xDB\x1B[41m\xDB\xDB\x1B[40m\xDB\xDC\xDD \x1B[37m....You Might Be A Brambok IF.."),
    (39, r"\x1B[7C\x1B[0;31m\xDF\x1B[1m\xDF\x1B[41m\xDF\x1B[40m\xDB\xDB\xDF\x1B[0;32m "),
    (13, r"\x1B[7C\x1B[0;31m\xDC\xDF"),
    (41, r"   \x1B[1;30m\xDC\x1B[47m\xDF\x1B[0m\xDB\xDB\xDC\xDB\xDC\xDB\x1B[30;44m\xDB\x1B[40m"),
    (49, r"  \x1B[1m\xDE\x1B[47m\xDC\x1B[0m\xDB\x1B[1;30;47m\xDC\x1B[0m\xDB\xDB\xDB\x1B[47m \x1B[40m\xDB\xDB"),
    (39, r"  \x1B[1;30m\xDF\xDF\xDB\x1B[0m\xDE\xDB\xDB\xDB\xDB\xDE\xDD  \x1B[30;44m\xDB\x1B[40m"),
    (49, r"  \x1B[1;31;41m\xDC\x1B[1C\x1B[30;40m\xDE\x1B[47m \x1B[0m\xDB\xDB\xDB\xDB\xDD\x1B[1;31m\xDD"),
    (33, r"  \xDE\xDD\x1B[30m\xDF\x1B[47m\xDB\xDC\xDC\xDF\x1B[0m\xDB \x1B[1;31m\xDD"),
    (31, r"   \xDF\x1B[0;31m\xDC \x1B[1;30m\xDF\xDF\xDF\xDF\x1B[34m\xDC\xDC"),
    (42, r"    \x1B[0;34m\xDC\x1B[31m\xDF\x1B[1;34m\xDC\xDB\xDB\xDB\xDB\x1B[44m\xDF\x1B[40m\xDD"),
    (32, r"\x1B[5C\x1B[0;34m\xDB\x1B[44m \x1B[1m\xDF\xDC\xDB\x1B[40m\xDD\xDB"),
    (41, r"\x1B[5C\x1B[0;34m\xDE\x1B[1;44m\xDC\xDB\x1B[40m\xDB\xDB\x1B[44m\xDC\x1B[40m\xDE\xDD"),
    (54, r"    \x1B[0;34m\xDE\x1B[1;44m\xDC \xDF\x1B[40m\xDB\x1B[44m\xDF\x1B[0;34m\xDD\x1B[1;44m\xDF\x1B[0m"),
    (43, r"                 Hit <Enter> To Continue..."),
]

CLEAR = b"@CLS@"
PAUSE = b"@PAUSE@"
NUMBER = b"1234"
NAME = b"Rosa Quillfeather"
LOCATION = b"The Dusty Modem"
QUOTE = b"you measure your patience in baud."


def decode(notation):
    return re.sub(r"\\x([0-9A-F]{2})", lambda m: chr(int(m.group(1), 16)), notation).encode("latin-1")


def main():
    rows = []
    for width, notation in ROWS:
        text = decode(notation)
        assert len(text) == width, (notation, len(text), width)
        rows.append(text)
    rows[0] += NUMBER
    rows[2] += b" " * 9 + NAME
    rows[3] += LOCATION
    rows[9] += QUOTE
    bulletin = CLEAR + b"".join(row + b"\r\n" for row in rows[:21]) + rows[21] + PAUSE + CLEAR
    pathlib.Path(__file__).with_name("bulletin_golden.ans").write_bytes(bulletin)


if __name__ == "__main__":
    main()
