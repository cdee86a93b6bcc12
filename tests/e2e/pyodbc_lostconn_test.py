"""pyodbc (Debian's python3-pyodbc) on a connection the test server drops, run by odbc-env.sh
--server: a second connection arms the drop for the first FETCH, so fetchall raises an Error whose
arguments carry 08S01; the cursor's next execute fails the same way at once (its cursor was closed,
not left open to meet 24000), and the cursor and the connection still close."""
import os
import sys

import pyodbc

port = os.environ["TZ_PORT"]
string = ("DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=testdb;UID=informix;PWD=informix"
          % port)
failures = []


def state(call):
    """The SQLSTATE of the Error the call raises, or None when it raises none."""
    try:
        call()
    except pyodbc.Error as error:
        return error.args[0]
    return None


victim = pyodbc.connect(string, autocommit=True)
control = pyodbc.connect(string, autocommit=True)
cursor = victim.cursor()
cursor.execute("create table t (k integer)")
cursor.execute("insert into t values (1)")
cursor.execute("select k from t")
control.cursor().execute("set environment ifx_test_drop 'FETCH'")

for what, call in [("fetchall", cursor.fetchall), ("the next execute", lambda: cursor.execute("select k from t"))]:
    got = state(call)
    if got != "08S01":
        failures.append("%s raised %r, not 08S01" % (what, got))
for what, call in [("cursor.close", cursor.close), ("connection.close", victim.close)]:
    got = state(call)
    if got is not None:
        failures.append("%s raised %r" % (what, got))
control.close()
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("pyodbc_lostconn_test: all checks passed")
