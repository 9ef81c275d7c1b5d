"""Makes a new table and appends COUNT records to it one by one with
python3-dbf, the peer of `dbase_bench append`: the layout and records of
bench/make_table.py, the numbers handed over as numbers. Run with
/usr/bin/python3.

Usage: /usr/bin/python3 bench/dbf_append.py FILE COUNT
"""
import sys

import dbf

CITIES = ["Oslo", "Lima", "Quito", "Accra", "Hanoi", "Perth", "Turku", "Cork"]


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    table = dbf.Table(path, "NAME C(30); CITY C(20); CODE C(10); QTY N(8,0); PRICE N(11,2)",
                      dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for i in range(1, count + 1):
        name = "LAST-RECORD-0xQ" if i == count else f"Customer {i:07d}"
        table.append((name, CITIES[i % len(CITIES)], f"C{i % 9973:05d}", i % 1000,
                      (i % 100000) / 100))
    table.close()
    print(f"{count} records appended")


main()
