#!/usr/bin/env bash
# The main job: builds the driver and the test server, starts ifxtestd, registers the driver and
# a data source for the server in a private odbcinst.ini / odbc.ini, and connects through the
# unixODBC driver manager: isql creates a table, changes its rows (SQLExecDirect, with the rows
# each change touched) and shows them by a SELECT (SQLFetch and SQLGetData); then pyodbc, a
# Unicode application, asks the server's name and version, inserts rows with parameters in a
# transaction it rolls back and one it commits, reads them, lists the tables and the columns of
# its table and disconnects.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
cmake -S . -B build-plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-plain -j "$(nproc)" --target tzifcl24 tzifcl24R ifxtestd

tests/e2e/odbc-env.sh "$here/build-plain" none --server -- bash -c '
  echo "== the data source $TZ_DSN (ifxtestd on port $TZ_PORT):"
  sed -n "/^\[$TZ_DSN\]/,\$p" "$ODBCINI"
  echo
  echo "== isql -v -e $TZ_DSN informix informix: statements run by SQLExecDirect, rows by SQLFetch"
  isql -v -e "$TZ_DSN" informix informix <<SQL | sed -n "/^SQL> /,\$p"
create table demo (id integer, name varchar(20))
insert into demo values (1, '"'one'"')
insert into demo values (2, '"'two'"')
update demo set name = '"'deux'"' where id = 2
select * from demo
delete from demo where id = 1
select id, name from demo
drop table demo
SQL
  echo
  echo "== pyodbc (Unicode) over the same data source: SQLGetInfo, parameters, a transaction, SQLTables, SQLColumns"
  /usr/bin/python3 - <<PY
import os, datetime, decimal, pyodbc
connection = pyodbc.connect("DSN=%s;UID=informix;PWD=informix" % os.environ["TZ_DSN"])
for name in ("SQL_DRIVER_NAME", "SQL_DRIVER_VER", "SQL_DBMS_NAME", "SQL_DBMS_VER", "SQL_DATABASE_NAME"):
    print("%-19s" % name, connection.getinfo(getattr(pyodbc, name)))
cursor = connection.cursor()
cursor.execute("create table orders (id integer, customer nvarchar(30), total decimal(10,2), placed date)")
connection.commit()
rows = [(1, "Zoë Ångström", decimal.Decimal("12.50"), datetime.date(2026, 12, 1)),
        (2, "Łukasz €", decimal.Decimal("99.99"), datetime.date(2026, 12, 18))]
cursor.executemany("insert into orders values (?, ?, ?, ?)", rows)
connection.rollback()
print("after rollback:", cursor.execute("select count(*) from orders").fetchone()[0], "rows")
cursor.executemany("insert into orders values (?, ?, ?, ?)", rows)
connection.commit()
for row in cursor.execute("select id, customer, total, placed from orders where total > ? order by id", 10):
    print("row:", tuple(row))
print("tables:", [(t.table_name, t.table_type) for t in cursor.tables(tableType="TABLE")])
for c in cursor.columns(table="orders"):
    print("column:", c.column_name, c.type_name, c.column_size, c.decimal_digits, c.is_nullable)
cursor.execute("drop table orders")
connection.commit()
connection.close()
print("disconnected")
PY
'
