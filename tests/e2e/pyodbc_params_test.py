"""pyodbc (Debian's python3-pyodbc) sends parameters to the test server, run by odbc-env.sh
--server: a text beyond Latin-1 into a UTF-8 database, which pyodbc binds as SQL_WVARCHAR with
its size in UTF-16 units, and 10,000 rows by executemany with fast_executemany, which pyodbc
sends as one parameter array in one execution, and one prepared text executed again with values
that pyodbc binds at other sizes and types (it prepares again only when the text changes). The
server proves what it stored: an UPDATE whose
condition compares the stored values reports the rows it matched."""
import os
import sys

import pyodbc

port = os.environ["TZ_PORT"]
string = ("DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=utf8db;UID=informix;PWD=informix"
          % port)
failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append("%s: %r, not %r" % (what, got, wanted))


def matching(cursor, condition, *values):
    """The rows of t a condition holds for, counted by an UPDATE that changes nothing."""
    cursor.execute("update t set k = k where " + condition, *values)
    return cursor.rowcount


connection = pyodbc.connect(string, autocommit=True)
cursor = connection.cursor()
cursor.execute("create table t (v varchar(40), k integer)")

text = "\u00fc\u20ac\U0001D11E"  # 4 UTF-16 units, 9 bytes in UTF-8
cursor.execute("insert into t values (?, ?)", text, 5)
expect("the text arrived", matching(cursor, "k = 5 and v = ? and length(v) = 9", text), 1)

cursor.fast_executemany = True
rows = [("row %d \u20ac" % i, 1000 + i) for i in range(10000)]
cursor.executemany("insert into t values (?, ?)", rows)
cursor.fast_executemany = False
expect("the rows arrived", matching(cursor, "k >= 1000 and k < 11000"), 10000)
expect("the last row", matching(cursor, "k = 10999 and v = ?", "row 9999 \u20ac"), 1)

# Each execution binds the value's own size, and an integer beyond 32 bits as SQL_BIGINT.
cursor.execute("create table u (n integer, v varchar(40), b int8)")
values = [(1, "a", 5), (2, "a longer text \u20ac", 2 ** 40), (3, None, None), (4, "\U0001D11E", -7)]
for row in values:
    cursor.execute("insert into u values (?, ?, ?)", *row)
expect("rebound values", [tuple(r) for r in cursor.execute("select n, v, b from u order by n").fetchall()], values)

connection.close()
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("pyodbc_params_test: all checks passed")
