"""What other dBASE tools make of a table, for the table tests.

raw FILE     the fields, then the raw bytes of each live and each deleted
             record, as python3-dbfread reads them
values FILE  the header date and count, then the values of each live and
             deleted record, as python3-dbfread decodes them
make FILE    a small table written by python3-dbf: three records, the
             second deleted
decoded FILE [ENCODING]
             each live, then each deleted record as python3-dbfread decodes
             it (in the table's own encoding unless one is given), a line
             each: "live" or "deleted", then each value's UTF-8 in hex ("-"
             for an empty one): texts without trailing blanks, numbers as
             %.10g, dates as YYYYMMDD, logicals as T or F
pydbf FILE   each record as python3-dbf reads it, the same way, its deletion
             flag first
fpt FILE     a Visual FoxPro table with a memo file (.fpt) by python3-dbf, in
             cp1251: NAME C(10), NOTES M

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


def shown(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "T" if value else "F"
    if isinstance(value, (int, float)):
        return "%.10g" % value
    if isinstance(value, (datetime.date, datetime.datetime)):
        return value.strftime("%Y%m%d")
    if isinstance(value, bytes):
        return value.decode("latin1")
    return str(value).rstrip(" ")


def line(kind, values):
    print(kind, " ".join(shown(value).encode("utf-8").hex() or "-" for value in values))


def decoded(path, encoding=None):
    from dbfread import DBF
    table = DBF(path, load=True, recfactory=None, encoding=encoding)
    for kind, records in (("live", table.records), ("deleted", table.deleted)):
        for record in records:
            line(kind, [value for _, value in record])


def pydbf(path):
    import dbf
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    for record in table:
        line("deleted" if dbf.is_deleted(record) else "live", list(record))
    table.close()


def fpt(path):
    import dbf
    table = dbf.Table(path, "NAME C(10); NOTES M", dbf_type="vfp", codepage="cp1251")
    table.open(dbf.READ_WRITE)
    table.append(("Анна", "Долгий текст " * 50))
    table.append(("Bo", "short"))
    table.append(("Empty", ""))
    table.close()


if __name__ == "__main__":
    {"raw": raw, "values": values, "make": make, "decoded": decoded, "pydbf": pydbf,
     "fpt": fpt}[sys.argv[1]](*sys.argv[2:])
