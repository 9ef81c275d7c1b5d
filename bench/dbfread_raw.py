"""Reads the raw field bytes of every record of a table with python3-dbfread,
the peer of `dbase_bench read`. Run with /usr/bin/python3.

Usage: /usr/bin/python3 bench/dbfread_raw.py FILE
"""
import sys

from dbfread import DBF

records = 0
for record in DBF(sys.argv[1], raw=True, recfactory=None):
    records += 1
print(records)
