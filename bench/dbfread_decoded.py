"""Reads every record of a table with python3-dbfread, each value decoded,
the peer of `dbase_door_bench records-all`. Run with /usr/bin/python3.

Usage: /usr/bin/python3 bench/dbfread_decoded.py FILE
"""
import sys

from dbfread import DBF

records = 0
for record in DBF(sys.argv[1], recfactory=None):
    records += 1
print(records)
