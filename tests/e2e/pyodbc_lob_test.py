"""pyodbc (Debian's python3-pyodbc) round-trips large objects through the test server, run by
odbc-env.sh --server: bytes into BYTE and BLOB columns and str (beyond Latin-1, in a UTF-8
database) into TEXT and CLOB columns, of 0, 1, 31,999, 32,000, 32,001 bytes and 3 MiB; pyodbc
binds short values as SQL_VARBINARY or SQL_WVARCHAR and long ones as data at execution, and reads
them back through SQLGetData in pieces. None stays None and an empty value stays empty."""
import os
import sys

import pyodbc

port = os.environ["TZ_PORT"]
string = ("DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=utf8db;UID=informix;PWD=informix"
          % port)
failures = []
sizes = [0, 1, 31999, 32000, 32001, 3 * 1024 * 1024]


def expect(what, got, wanted):
    if got != wanted:
        shown = got if not isinstance(got, (bytes, str)) or len(got) < 40 else "%d long" % len(got)
        failures.append("%s: %r" % (what, shown))


def binary(size):
    return bytes((i * 131 + (i >> 10)) & 0xFF for i in range(size))


def text(size):
    """A str whose UTF-8 form is exactly `size` bytes, of characters of one to three bytes."""
    cycle = "a\u00e9\u20ac\u0411"
    out, used, i = [], 0, 0
    while used < size:
        c = cycle[i % 4]
        if used + len(c.encode()) > size:
            c = "z"
        out.append(c)
        used += len(c.encode())
        i += 1
    return "".join(out)


connection = pyodbc.connect(string, autocommit=True)
connection.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
connection.setencoding(encoding="utf-8")
cursor = connection.cursor()
for column, make in (("byte", binary), ("blob", binary), ("text", text), ("clob", text)):
    cursor.execute("create table t_%s (k integer, v %s)" % (column, column))
    # One text for every row: pyodbc keeps its preparation and binds each value at its own size.
    for k, size in enumerate(sizes):
        cursor.execute("insert into t_%s values (?, ?)" % column, k, make(size))
    cursor.execute("insert into t_%s values (-1, ?)" % column, None)
    rows = cursor.execute("select k, v from t_%s order by k" % column).fetchall()
    expect("%s rows" % column, len(rows), len(sizes) + 1)
    for k, v in rows:
        if k < 0:
            expect("%s NULL" % column, v, None)
            continue
        wanted = make(sizes[k])
        expect("%s of %d bytes is a %s" % (column, sizes[k], type(wanted).__name__), type(v), type(wanted))
        expect("%s of %d bytes" % (column, sizes[k]), v, wanted)

connection.close()
for f in failures:
    print("FAIL:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
