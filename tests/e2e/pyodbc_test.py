"""pyodbc (Debian's python3-pyodbc) against the test server, run by odbc-env.sh --server: a
connection string and the data source both connect, the information a client reads at once
arrives, a manual-commit connection commits, a wrong password is refused with 28000 and the
server's -951 (also with timeout=, which sets the login timeout), and a silent peer ends the
connect with HYT00 after that timeout. The driver's Unicode connect functions come later, so the
checks talk ANSI; pyodbc's default mode connects too, through its own retry with SQLDriverConnect."""
import os
import socket
import sys
import time

import pyodbc

port = os.environ["TZ_PORT"]
dsn = os.environ["TZ_DSN"]
string = ("DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=testdb;UID=informix;PWD=informix"
          % port)
failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append("%s: %r, not %r" % (what, got, wanted))


for name, text in (("connection string", string), ("data source", "DSN=%s;UID=informix;PWD=informix" % dsn)):
    connection = pyodbc.connect(text, autocommit=True, ansi=True)
    expect(name + " SQL_DRIVER_NAME", connection.getinfo(pyodbc.SQL_DRIVER_NAME), "tzifcl24.so")
    expect(name + " SQL_DRIVER_ODBC_VER", connection.getinfo(pyodbc.SQL_DRIVER_ODBC_VER), "03.52")
    expect(name + " SQL_DBMS_NAME", connection.getinfo(pyodbc.SQL_DBMS_NAME), "Informix")
    expect(name + " SQL_DBMS_VER", connection.getinfo(pyodbc.SQL_DBMS_VER), "09.40.TC1.0000")
    connection.close()

# The default mode tries SQLDriverConnectW first; when that fails, pyodbc connects again through
# SQLDriverConnect by itself.
connection = pyodbc.connect(string, autocommit=True)
expect("default mode SQL_DBMS_NAME", connection.getinfo(pyodbc.SQL_DBMS_NAME), "Informix")
connection.close()

# pyodbc switches autocommit off right after the connect and commits through SQLEndTran.
connection = pyodbc.connect(string, autocommit=False, ansi=True)
connection.commit()
connection.rollback()
connection.close()

# timeout= sets SQL_ATTR_LOGIN_TIMEOUT before the connect; its replay once put IM006 first.
for options in ({}, {"timeout": 5}):
    try:
        pyodbc.connect(string.replace("PWD=informix", "PWD=wrong"), autocommit=True, ansi=True, **options)
        failures.append("a wrong password connected")
    except pyodbc.Error as error:
        expect("wrong password state %r" % options, error.args[0], "28000")
        message = error.args[1]
        if "(-951)" not in message or "informix" not in message:
            failures.append("wrong password message: " + message)

# A peer that accepts and never answers: the login timeout ends the connect with HYT00, naming
# the address; nothing bounded it before.
silent = socket.socket()
silent.bind(("127.0.0.1", 0))
silent.listen(1)
address = "127.0.0.1:%d" % silent.getsockname()[1]
started = time.monotonic()
try:
    pyodbc.connect(string.replace("PORT=%s" % port, "PORT=%d" % silent.getsockname()[1]), autocommit=True,
                   ansi=True, timeout=2)
    failures.append("a silent peer connected")
except pyodbc.Error as error:
    waited = time.monotonic() - started
    expect("silent peer state", error.args[0], "HYT00")
    if address not in error.args[1]:
        failures.append("silent peer message: " + error.args[1])
    # Bounded by the timeout, not by the test's patience: the wait is the 2 seconds asked for.
    if not 1.5 <= waited < 30:
        failures.append("silent peer waited %.1f s" % waited)
silent.close()

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print("pyodbc: all checks passed")
