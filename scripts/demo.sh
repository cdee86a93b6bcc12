#!/usr/bin/env bash
# The main job: builds the driver and the test server, starts ifxtestd, registers the driver and
# a data source for the server in a private odbcinst.ini / odbc.ini, and connects through the
# unixODBC driver manager: isql creates a table, changes its rows (SQLExecDirect, with the rows
# each change touched) and shows them by a SELECT (SQLFetch and SQLGetData), then an ODBC client
# asks the server's name and version through SQLGetInfo and disconnects.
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
  echo "== SQLGetInfo over the same data source, then SQLDisconnect"
  /usr/bin/python3 - <<PY
import os, pyodbc
connection = pyodbc.connect("DSN=%s;UID=informix;PWD=informix" % os.environ["TZ_DSN"], autocommit=True)
print("SQL_DRIVER_NAME    ", connection.getinfo(pyodbc.SQL_DRIVER_NAME))
print("SQL_DRIVER_VER     ", connection.getinfo(pyodbc.SQL_DRIVER_VER))
print("SQL_DBMS_NAME      ", connection.getinfo(pyodbc.SQL_DBMS_NAME))
print("SQL_DBMS_VER       ", connection.getinfo(pyodbc.SQL_DBMS_VER))
print("SQL_DATABASE_NAME  ", connection.getinfo(pyodbc.SQL_DATABASE_NAME))
connection.close()
print("disconnected")
PY
'
