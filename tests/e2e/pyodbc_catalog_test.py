"""pyodbc (Debian's python3-pyodbc) against the test server, run by odbc-env.sh --server: the
column, key, index and row-identifier catalogs of a small schema the test makes. Two tables with
a two-column primary key and a foreign key onto it with ON DELETE CASCADE, a unique index with a
descending column, a view and a synonym; cursor.columns, primaryKeys, foreignKeys in both
directions, statistics and rowIdColumns must describe exactly that schema; in a UTF-8 database a
table named beyond ASCII is found by its name in capitals. pyodbc calls the driver's Unicode
catalog functions (SQLColumnsW and the others)."""
import os
import sys

import pyodbc

port = os.environ["TZ_PORT"]
string = ("DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=testdb;UID=informix;PWD=informix"
          % port)
failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append("%s:\n  got    %r\n  wanted %r" % (what, got, wanted))


connection = pyodbc.connect(string, autocommit=True)
cursor = connection.cursor()
for text in (
        "CREATE TABLE t1 (a CHAR(10) DEFAULT 'abc', b VARCHAR(20,5), c INTEGER NOT NULL, d DECIMAL(10,2),"
        " e DATETIME YEAR TO FRACTION(3), f INTERVAL DAY(3) TO SECOND, g LVARCHAR(1000), h BOOLEAN,"
        " i DATE DEFAULT TODAY, PRIMARY KEY (c, a) CONSTRAINT t1_pk)",
        "CREATE UNIQUE INDEX t1_bd ON t1 (b, d DESC)",
        "CREATE INDEX t1_i ON t1 (i)",
        "CREATE TABLE t2 (k SERIAL, c INTEGER, a CHAR(10),"
        " FOREIGN KEY (c, a) REFERENCES t1 ON DELETE CASCADE CONSTRAINT t2_fk)",
        "CREATE VIEW v1 AS SELECT a, c FROM t1",
        "CREATE SYNONYM s1 FOR t1"):
    cursor.execute(text)



def rows(result):
    return [tuple(row) for row in result]


# Every column of t1 with its ODBC type, size, octet length, digits, radix, nullability, default,
# SQL_DATA_TYPE, datetime code, character octet length, position and IS_NULLABLE. The VARCHAR's
# minimum (20,5) is not its size, the LVARCHAR's length is all of its stored length, and a key's
# columns are NOT NULL.
t = ("testdb", "informix", "t1")
expect("columns('t1')", rows(cursor.columns(table="t1")), [
    t + ("a", 1, "CHAR", 10, 10, None, None, 0, None, "'abc'", 1, None, 10, 1, "NO"),
    t + ("b", 12, "VARCHAR", 20, 20, None, None, 1, None, None, 12, None, 20, 2, "YES"),
    t + ("c", 4, "INTEGER", 10, 4, 0, 10, 0, None, None, 4, None, None, 3, "NO"),
    t + ("d", 3, "DECIMAL", 10, 12, 2, 10, 1, None, None, 3, None, None, 4, "YES"),
    t + ("e", 93, "DATETIME YEAR TO FRACTION(3)", 23, 16, 3, None, 1, None, None, 9, 3, None, 5, "YES"),
    t + ("f", 110, "INTERVAL", 12, 28, 0, 0, 1, None, None, 10, 10, None, 6, "YES"),
    t + ("g", 12, "LVARCHAR", 1000, 1000, None, None, 1, None, None, 12, None, 1000, 7, "YES"),
    t + ("h", -7, "BOOLEAN", 1, 1, 0, 10, 1, None, None, -7, None, None, 8, "YES"),
    t + ("i", 91, "DATE", 10, 6, None, None, 1, None, "TODAY", 9, 1, None, 9, "YES"),
])
# A column pattern: only the matching columns, and a table none of whose columns match is gone.
expect("columns of t1 matching 'e%'", [r.column_name for r in cursor.columns(table="t1", column="e%")], ["e"])
expect("columns matching no column", rows(cursor.columns(table="t%", column="zz%")), [])
# The view's columns come from the catalog like a table's.
expect("columns('v1')", [(r.column_name, r.data_type, r.ordinal_position) for r in cursor.columns(table="v1")],
       [("a", 1, 1), ("c", 4, 2)])
# The synonym has no columns of its own in the catalog: they are described from SELECT * FROM it,
# in select-list order, without defaults or remarks.
synonym = rows(cursor.columns(table="s1"))
expect("columns('s1') names and positions", [(r[2], r[3], r[4], r[16]) for r in synonym],
       [("s1", n, ty, i + 1) for i, (n, ty) in enumerate(
           [("a", 1), ("b", 12), ("c", 4), ("d", 3), ("e", 93), ("f", 110), ("g", 12), ("h", -7), ("i", 91)])])
expect("columns('s1') remarks and defaults", {(r[11], r[12]) for r in synonym}, {(None, None)})
expect("columns('s1') INTEGER sizes", synonym[2][6:10], (10, 4, 0, 10))

# The two-column primary key in KEY_SEQ order, whatever order the catalog gives.
expect("primaryKeys('t1')", rows(cursor.primaryKeys("t1")),
       [t + ("c", 1, "t1_pk"), t + ("a", 2, "t1_pk")])
expect("primaryKeys of a table without one", rows(cursor.primaryKeys("t2")), [])

# The foreign key from either end: ON DELETE CASCADE reads SQL_CASCADE (0), updates SQL_NO_ACTION.
keys = [t + ("c", "testdb", "informix", "t2", "c", 1, 3, 0, "t2_fk", "t1_pk", None),
        t + ("a", "testdb", "informix", "t2", "a", 2, 3, 0, "t2_fk", "t1_pk", None)]
expect("foreignKeys(table='t1')", rows(cursor.foreignKeys(table="t1")), keys)
expect("foreignKeys(foreignTable='t2')", rows(cursor.foreignKeys(foreignTable="t2")), keys)
expect("foreignKeys(both)", rows(cursor.foreignKeys(table="t1", foreignTable="t2")), keys)
# Owners are values: "inf%" is no pattern and names no owner.
expect("foreignKeys(schema='inf%')", rows(cursor.foreignKeys(table="t1", schema="inf%")), [])
expect("foreignKeys(foreignTable='t1')", rows(cursor.foreignKeys(foreignTable="t1")), [])

# The table's statistics row first, then each index column with its place in the index and its
# direction; a non-unique index only when all are asked for.
stat = t + (None, None, None, 0, None, None, None, 0, None, None)
pk = [t + (0, None, "100_1", 3, 1, "c", "A", None, None, None),
      t + (0, None, "100_1", 3, 2, "a", "A", None, None, None)]
bd = [t + (0, None, "t1_bd", 3, 1, "b", "A", None, None, None),
      t + (0, None, "t1_bd", 3, 2, "d", "D", None, None, None)]
other = [t + (1, None, "t1_i", 3, 1, "i", "A", None, None, None)]
expect("statistics('t1')", rows(cursor.statistics("t1")), [stat] + pk + bd + other)
expect("statistics('t1', unique=True)", rows(cursor.statistics("t1", unique=True)), [stat] + pk + bd)
# Through the synonym: its base table's indexes under the synonym's name.
expect("statistics('s1') index names", [r.index_name for r in cursor.statistics("s1")],
       [None, "100_1", "100_1", "t1_bd", "t1_bd", "t1_i"])

# A table's row identifier is its ROWID; a view has none and no unique index either.
expect("rowIdColumns('t1')", rows(cursor.rowIdColumns("t1")), [(2, "rowid", 4, "INTEGER", 10, 4, 0, 2)])
expect("rowIdColumns('v1')", rows(cursor.rowIdColumns("v1")), [])
expect("rowVerColumns('t1')", rows(cursor.rowVerColumns("t1")), [])

connection.close()

# A UTF-8 database: a name beyond ASCII is folded to the server's lower case by its characters,
# never byte by byte, and comes back whole.
connection = pyodbc.connect(string.replace("DB=testdb", "DB=utf8db"), autocommit=True)
cursor = connection.cursor()
cursor.execute("CREATE TABLE t\u00e0ble_\u00fc (stra\u00dfe INTEGER PRIMARY KEY, \u540d\u524d CHAR(4))")
expect("columns of a non-ASCII table named in capitals",
       [(r.table_name, r.column_name, r.type_name) for r in cursor.columns(table="T\u00c0BLE_\u00dc")],
       [("t\u00e0ble_\u00fc", "stra\u00dfe", "INTEGER"), ("t\u00e0ble_\u00fc", "\u540d\u524d", "CHAR")])
expect("primary key of a non-ASCII table", [r.column_name for r in cursor.primaryKeys("t\u00e0ble_\u00fc")],
       ["stra\u00dfe"])
connection.close()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("pyodbc catalog: all checks passed")
