"""What other dBASE tools make of a table, for the table tests.

raw FILE     the fields, then the raw bytes of each live and each deleted
             record, as python3-dbfread reads them
values FILE  the header date and count, then the values of each live and
             deleted record, as python3-dbfread decodes them
make FILE    a small table written by python3-dbf: three records, the
             second deleted

Run with Debian's /usr/bin/python3, which sees Debian's modules.
"""
import datetime
import sys


def raw(path):
    from dbfread import DBF
    table = DBF(path, raw=True, load=True, recfactory=None, encoding="latin1")
    for field in table.fields:
        print(f"field {field.name} {field.type} {field.length} {field.decimal_count}")
    for kind, records in (("live", table.records), ("deleted", table.deleted)):
        for record in records:
            print(kind, " ".join(value.hex() for _, value in record))


def values(path):
    from dbfread import DBF
    table = DBF(path, load=True, recfactory=None, encoding="latin1")
    print("date", table.date.isoformat())
    print("count", table.header.numrecords)
    for kind, records in (("live", table.records), ("deleted", table.deleted)):
        for record in records:
            print(kind, "|".join(repr(value) for _, value in record))


def make(path):
    import dbf
    table = dbf.Table(path, "NAME C(16); QTY N(5,0); PRICE N(9,2); BIRTH D; OK L",
                      dbf_type="db3")
    table.open(dbf.READ_WRITE)
    table.append(("Alice", 12, 3.5, datetime.date(1987, 3, 1), True))
    table.append(("Bob", 7, 10.25, datetime.date(1980, 11, 12), False))
    table.append(("Carol", 300, 0.75, datetime.date(1999, 12, 31), True))
    dbf.delete(table[1])
    table.close()


if __name__ == "__main__":
    {"raw": raw, "values": values, "make": make}[sys.argv[1]](sys.argv[2])
