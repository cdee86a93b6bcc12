#!/usr/bin/env bash
# unixODBC's isql against the test server (run by odbc-env.sh --server): a connect that quits
# cleanly, the same through iusql (a Unicode application: the driver's W functions), a wrong
# password, a port where nothing listens, credentials and short keywords kept in the data
# source, "help", which lists the tables through SQLTables,
# statements executed directly and prepared with their row counts, and the rows of a SELECT of
# every type and of TEXT and CLOB columns.
set -uo pipefail
status=0
check() {  # check NAME OUTPUT PATTERN...: every pattern must occur in the output
  local name="$1" output="$2"; shift 2
  for pattern in "$@"; do
    if ! grep -qF -- "$pattern" <<<"$output"; then
      echo "FAIL: $name: no \"$pattern\" in:"; echo "$output"; status=1
    fi
  done
}

out="$(echo quit | isql -v "$TZ_DSN" informix informix 2>&1)"; rc=$?
check "connect" "$out" "Connected!"
[ $rc -eq 0 ] || { echo "FAIL: connect and quit ended with $rc"; status=1; }

out="$(echo quit | iusql -v "$TZ_DSN" informix informix 2>&1)"; rc=$?
check "iusql connect" "$out" "Connected!"
[ $rc -eq 0 ] || { echo "FAIL: iusql connect and quit ended with $rc"; status=1; }
out="$(echo quit | iusql -v "$TZ_DSN" informix wrong 2>&1)"
check "iusql wrong password" "$out" "The user informix is not known"

out="$(echo quit | isql -v "$TZ_DSN" informix wrong 2>&1)"; rc=$?
check "wrong password" "$out" "[28000]" "The user informix" "Could not SQLConnect"
[ $rc -ne 0 ] || { echo "FAIL: a wrong password connected"; status=1; }

cat >> "$ODBCINI" <<INI

[NOWHERE]
Driver=Norvane Informix
HostName=127.0.0.1
PortNumber=1
ServerName=ol_test
Database=testdb
INI
out="$(echo quit | isql -v NOWHERE informix informix 2>&1)"
check "unreachable port" "$out" "[08001]"

# The user and password that isql leaves empty are the data source's own; a data source may
# keep every option under its short keyword, as a connection string does.
cat >> "$ODBCINI" <<INI

[STORED]
Driver=Norvane Informix
HostName=127.0.0.1
PortNumber=$TZ_PORT
ServerName=ol_test
Database=testdb
LogonID=informix
Password=informix

[SHORT]
Driver=Norvane Informix
Host=127.0.0.1
Port=$TZ_PORT
SRVR=ol_test
DB=testdb
UID=informix
PWD=informix
INI
out="$(echo quit | isql -v STORED 2>&1)"
check "stored user and password" "$out" "Connected!"
out="$(echo quit | isql -v STORED informix 2>&1)"
check "stored password" "$out" "Connected!"
out="$(echo quit | isql -v STORED informix wrong 2>&1)"
check "a given password stands" "$out" "[28000]"
out="$(echo quit | isql -v SHORT 2>&1)"
check "short keywords in the data source" "$out" "Connected!"

# "help" lists the tables and views with their types through SQLTables.
printf 'CREATE TABLE help_t (k INTEGER)\nCREATE VIEW help_v AS SELECT k FROM help_t\n' |
  isql -v -e "$TZ_DSN" informix informix >/dev/null 2>&1
out="$(echo help | isql -v "$TZ_DSN" informix informix 2>&1)"
for row in 'help_t +\| TABLE ' 'help_v +\| VIEW ' 'systables +\| SYSTEM TABLE '; do
  if ! grep -qE -- "\| testdb +\| informix +\| $row" <<<"$out"; then
    echo "FAIL: help: no row $row in:"; echo "$out"; status=1
  fi
done

# Statements by SQLExecDirect (-e): DDL, changes with their row counts, and a missing table with
# the server's text (isql is an ODBC 2 application, so 42S02 reaches it as S0002).
out="$(printf 'CREATE TABLE it (k INTEGER)\nINSERT INTO it VALUES (1)\nINSERT INTO it VALUES (2)\nUPDATE it SET k = 3\nDELETE FROM missing\n' |
  isql -v -e "$TZ_DSN" informix informix 2>&1)"
check "statements" "$out" "SQLRowCount returns 0" "SQLRowCount returns 1" "SQLRowCount returns 2" \
  "[S0002]" "The table missing is not in the database."

# The same without -e, by SQLPrepare and SQLExecute; and through iusql, whose statements go to
# the driver's SQLPrepareW and SQLExecDirectW; a query's rows come back.
for client in "isql -v" "iusql -v" "iusql -v -e"; do
  out="$(printf '%s\n' 'CREATE TABLE ip (k INTEGER)' 'INSERT INTO ip VALUES (1)' 'INSERT INTO ip VALUES (2)' \
    'UPDATE ip SET k = 3' 'DELETE FROM missing' 'SELECT k + 4 AS seven FROM ip' 'DROP TABLE ip' |
    $client "$TZ_DSN" informix informix 2>&1)"
  check "statements through $client" "$out" "SQLRowCount returns 1" "SQLRowCount returns 2" \
    "The table missing is not in the database." "| 7" "2 rows fetched"
done

# The rows of a SELECT over a column of every Informix type but the large objects, and a row of
# NULLs (isql reads each value by SQLGetData as text; NULL shows as an empty cell).
create="CREATE TABLE every (c_smallint SMALLINT, c_integer INTEGER, c_int8 INT8, c_bigint BIGINT,"
create+=" c_serial SERIAL, c_float FLOAT, c_smallfloat SMALLFLOAT, c_decimal DECIMAL(10,2), c_money MONEY(8,2),"
create+=" c_char CHAR(6), c_varchar VARCHAR(20), c_nchar NCHAR(6), c_nvarchar NVARCHAR(20), c_lvarchar LVARCHAR(100),"
create+=" c_date DATE, c_datetime DATETIME YEAR TO FRACTION(3), c_interval INTERVAL DAY TO SECOND, c_boolean BOOLEAN)"
insert="INSERT INTO every VALUES (-12, 123456, 9000000000, -9000000001, 0, 3.25, 1.5, 12345.67, 99.95, 'abc',"
insert+=" 'héllo wörld', 'xyz', 'ñandú', 'long text', '2024-02-29', '2024-02-29 13:45:10.123', '5 10:20:30', 't')"
out="$(printf '%s\n' "$create" "$insert" "INSERT INTO every (c_serial) VALUES (0)" "SELECT * FROM every" |
  isql -v -e "$TZ_DSN" informix informix 2>&1)"
check "select every type" "$out" "| -12 " "| 123456 " "| 9000000000 " "| -9000000001 " "| 3.25 " "| 1.5 " \
  "| 12345.67 " "| 99.95 " "| abc   " "| héllo wörld" "| xyz   " "| ñandú" "| long text " "| 2024-02-29|" \
  "| 2024-02-29 13:45:10.123|" "| 5 10:20:30 " "2 rows fetched"
# The second row: its serial and nothing else.
row="$(grep -F '| 2 ' <<<"$out")"
[ -n "$row" ] && [ "$(tr -d ' |2' <<<"$row")" = "" ] || { echo "FAIL: the row of NULLs: $row"; status=1; }

# TEXT and CLOB values, which isql reads by SQLGetData as text like any other, and a NULL one.
out="$(printf '%s\n' "CREATE TABLE large (k INTEGER, t TEXT, c CLOB)" \
  "INSERT INTO large VALUES (1, 'a héllo text', 'a wörld clob')" "INSERT INTO large (k) VALUES (2)" \
  "SELECT k, t, c FROM large ORDER BY k" | isql -v -m30 "$TZ_DSN" informix informix 2>&1)"
check "select large objects" "$out" "| a héllo text " "| a wörld clob " "2 rows fetched"

# A negative interval with a leading field of 100 fills its cell whole: the display size has a
# place for the sign.
out="$(printf '%s\n' "CREATE TABLE iv (v INTERVAL DAY(3) TO SECOND)" "INSERT INTO iv VALUES ('-100 02:03:04')" \
  "SELECT v FROM iv" | isql -v -e "$TZ_DSN" informix informix 2>&1)"
check "a negative interval" "$out" "| -100 02:03:04|"

[ $status -eq 0 ] && echo "isql: all checks passed"
exit $status
