"""Makes a new SQLite database and inserts COUNT rows into it one by one,
each its own transaction, with python3's standard sqlite3 module: the peer
of `dbase_bench append-synced`. The rows are the records of
bench/make_table.py (the same five values, the numbers as numbers). The
database keeps SQLite's defaults, which the script checks: the rollback
journal removed after each transaction (journal_mode DELETE) and every
transaction synced in full (synchronous FULL, 2). Run with /usr/bin/python3.

Usage: /usr/bin/python3 bench/sqlite_insert.py FILE COUNT
"""
import sqlite3
import sys

CITIES = ["Oslo", "Lima", "Quito", "Accra", "Hanoi", "Perth", "Turku", "Cork"]


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    # Autocommit: each statement is a transaction of its own.
    db = sqlite3.connect(path, isolation_level=None)
    journal_mode = db.execute("PRAGMA journal_mode").fetchone()[0]
    synchronous = db.execute("PRAGMA synchronous").fetchone()[0]
    if (journal_mode, synchronous) != ("delete", 2):
        sys.exit(f"not SQLite's defaults: journal_mode {journal_mode}, synchronous {synchronous}")
    db.execute("CREATE TABLE t (name TEXT, city TEXT, code TEXT, qty INTEGER, price REAL)")
    insert = "INSERT INTO t VALUES (?, ?, ?, ?, ?)"
    for i in range(1, count + 1):
        name = "LAST-RECORD-0xQ" if i == count else f"Customer {i:07d}"
        db.execute(insert, (name, CITIES[i % len(CITIES)], f"C{i % 9973:05d}", i % 1000,
                            (i % 100000) / 100))
    rows = db.execute("SELECT count(*) FROM t").fetchone()[0]
    db.close()
    print(f"{rows} rows inserted (SQLite {sqlite3.sqlite_version}, "
          f"journal_mode {journal_mode}, synchronous {synchronous})")


main()
