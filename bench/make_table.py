"""Writes a dBASE III table of COUNT records for the table benchmark:
NAME C(30), CITY C(20), CODE C(10), QTY N(8), PRICE N(11,2), 80-byte
records. Only the last record's NAME holds the text LAST-RECORD-0xQ.

Usage: python3 bench/make_table.py COUNT FILE
"""
import struct
import sys

FIELDS = [("NAME", "C", 30, 0), ("CITY", "C", 20, 0), ("CODE", "C", 10, 0),
          ("QTY", "N", 8, 0), ("PRICE", "N", 11, 2)]
CITIES = ["Oslo", "Lima", "Quito", "Accra", "Hanoi", "Perth", "Turku", "Cork"]


def record(i, count):
    name = "LAST-RECORD-0xQ" if i == count else f"Customer {i:07d}"
    return (" " + name.ljust(30) + CITIES[i % len(CITIES)].ljust(20) + f"C{i % 9973:05d}".ljust(10)
            + f"{i % 1000:8d}" + f"{(i % 100000) / 100:11.2f}").encode("ascii")


def main():
    count, path = int(sys.argv[1]), sys.argv[2]
    header_length = 32 * (len(FIELDS) + 1) + 1
    header = struct.pack("<BBBBIHH20x", 3, 97, 10, 17, count, header_length, 80)
    for name, kind, length, decimals in FIELDS:
        header += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), length, decimals)
    with open(path, "wb") as out:
        out.write(header + b"\r")
        for start in range(1, count + 1, 10000):
            out.write(b"".join(record(i, count) for i in range(start, min(count, start + 9999) + 1)))
        out.write(b"\x1a")


main()
