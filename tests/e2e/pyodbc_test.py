"""pyodbc (Debian's python3-pyodbc) against the test server, run by odbc-env.sh --server: a
connection string and the data source both connect, the information a client reads at once
arrives, a manual-commit connection commits, a wrong password is refused with 28000 and the
server's -951 (also with timeout=, which sets the login timeout), a silent peer ends the connect
with HYT00 after that timeout, a closed port reads 08001 with the address and the reason, and a
server gone silent after the login ends a request with HYT01 after the connection timeout, one
that hangs up with 08S01; statements run through cursor.execute, and the rows of a SELECT of every
type but the large objects and INTERVAL arrive as the Python values inserted. pyodbc talks to the
driver's Unicode functions; with ansi=True it connects through the narrow ones."""
import datetime
import os
import socket
import sys
import threading
import time
from decimal import Decimal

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
    connection = pyodbc.connect(text, autocommit=True)
    expect(name + " SQL_DRIVER_NAME", connection.getinfo(pyodbc.SQL_DRIVER_NAME), "tzifcl24.so")
    expect(name + " SQL_DRIVER_ODBC_VER", connection.getinfo(pyodbc.SQL_DRIVER_ODBC_VER), "03.52")
    expect(name + " SQL_DBMS_NAME", connection.getinfo(pyodbc.SQL_DBMS_NAME), "Informix")
    expect(name + " SQL_DBMS_VER", connection.getinfo(pyodbc.SQL_DBMS_VER), "09.40.TC1.0000")
    connection.close()

# ansi=True connects through the narrow SQLDriverConnect.
connection = pyodbc.connect(string, autocommit=True, ansi=True)
expect("ansi SQL_DBMS_NAME", connection.getinfo(pyodbc.SQL_DBMS_NAME), "Informix")
connection.close()

# cursor.execute without parameters goes to SQLExecDirectW: DDL, a change with its row count, and
# a missing table with the server's text.
connection = pyodbc.connect(string, autocommit=True)
cursor = connection.cursor()
cursor.execute("CREATE TABLE py (k INTEGER)")
expect("INSERT row count", cursor.execute("INSERT INTO py VALUES (1)").rowcount, 1)
expect("UPDATE row count", cursor.execute("UPDATE py SET k = 2 WHERE k > 0").rowcount, 1)
try:
    cursor.execute("DELETE FROM missing")
    failures.append("a missing table was found")
except pyodbc.Error as error:
    expect("missing table state", error.args[0], "42S02")
    if "missing" not in error.args[1]:
        failures.append("missing table message: " + error.args[1])
cursor.execute("DROP TABLE py")
connection.close()

# pyodbc switches autocommit off right after the connect and commits through SQLEndTran.
connection = pyodbc.connect(string, autocommit=False)
connection.commit()
connection.rollback()
connection.close()

# timeout= sets SQL_ATTR_LOGIN_TIMEOUT before the connect; its replay once put IM006 first.
for options in ({}, {"timeout": 5}):
    try:
        pyodbc.connect(string.replace("PWD=informix", "PWD=wrong"), autocommit=True, **options)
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
                   timeout=2)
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

# A port nobody listens on: the first record is 08001 and names the address and the reason.
closed = socket.socket()
closed.bind(("127.0.0.1", 0))
closed_port = closed.getsockname()[1]
closed.close()
try:
    pyodbc.connect(string.replace("PORT=%s" % port, "PORT=%d" % closed_port), autocommit=True)
    failures.append("a closed port connected")
except pyodbc.Error as error:
    expect("closed port state", error.args[0], "08001")
    if "127.0.0.1:%d cannot be reached: connection refused" % closed_port not in error.args[1]:
        failures.append("closed port message: " + error.args[1])


# A server that answers the login and then goes silent, or hangs up: a relay that passes the
# conversation on until the request to change the isolation, which it swallows, or answers by
# closing the connection. SQL_ATTR_CONNECTION_TIMEOUT (113) ends the silent wait with HYT01
# (nothing bounded it before); the closed reply stream is 08S01.
def relay(listener, hang_up):
    client, _ = listener.accept()
    server = socket.create_connection(("127.0.0.1", int(port)))
    silent_now = threading.Event()

    def upstream():
        while True:
            data = client.recv(65536)
            if not data:
                break
            if b"isolation" in data:
                silent_now.set()
                if hang_up:
                    client.shutdown(socket.SHUT_RDWR)
                    break
            if not silent_now.is_set():
                server.sendall(data)

    def downstream():
        while not silent_now.is_set():
            data = server.recv(65536)
            if not data:
                break
            client.sendall(data)

    threads = [threading.Thread(target=upstream, daemon=True), threading.Thread(target=downstream, daemon=True)]
    for thread in threads:
        thread.start()
    threads[0].join()
    server.close()
    client.close()


for hang_up, state, words in ((False, "HYT01", "127.0.0.1:%d did not answer within 1 seconds"),
                              (True, "08S01", "The connection to the database server was lost")):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    relay_port = listener.getsockname()[1]
    threading.Thread(target=relay, args=(listener, hang_up), daemon=True).start()
    connection = pyodbc.connect(string.replace("PORT=%s" % port, "PORT=%d" % relay_port), autocommit=True,
                                attrs_before={113: 1})
    started = time.monotonic()
    try:
        connection.set_attr(108, 8)  # SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE
        failures.append("a server that stopped answering changed the isolation")
    except pyodbc.Error as error:
        waited = time.monotonic() - started
        expect("isolation request state", error.args[0], state)
        if (words % relay_port if "%d" in words else words) not in error.args[1]:
            failures.append("isolation request message: " + error.args[1])
        if not waited < 30:
            failures.append("isolation request waited %.1f s" % waited)
    connection.close()
    listener.close()

# The rows of a SELECT over every Informix type but the large objects and INTERVAL (which pyodbc
# 4 does not fetch) arrive as the Python values that were inserted; NULLs as None.

connection = pyodbc.connect(string, autocommit=True)
cursor = connection.cursor()
cursor.execute("CREATE TABLE every (c_smallint SMALLINT, c_integer INTEGER, c_int8 INT8, c_bigint BIGINT,"
               " c_float FLOAT, c_smallfloat SMALLFLOAT, c_decimal DECIMAL(10,2), c_money MONEY(8,2),"
               " c_char CHAR(6), c_varchar VARCHAR(20), c_nchar NCHAR(6), c_nvarchar NVARCHAR(20),"
               " c_lvarchar LVARCHAR(100), c_date DATE, c_datetime DATETIME YEAR TO FRACTION(3), c_boolean BOOLEAN)")
cursor.execute("INSERT INTO every VALUES (-12, 123456, 9000000000, -9000000001, 3.25, 1.5, 12345.67, 99.95, 'abc',"
               " 'héllo wörld', 'xyz', 'ñandú', 'long text', '2024-02-29', '2024-02-29 13:45:10.123', 't')")
cursor.execute("INSERT INTO every (c_integer) VALUES (NULL)")
rows = cursor.execute("SELECT * FROM every").fetchall()
expect("rows of every type", [tuple(row) for row in rows], [
    (-12, 123456, 9000000000, -9000000001, 3.25, 1.5, Decimal("12345.67"), Decimal("99.95"), "abc   ",
     "héllo wörld", "xyz   ", "ñandú", "long text", datetime.date(2024, 2, 29),
     datetime.datetime(2024, 2, 29, 13, 45, 10, 123000), True),
    (None,) * 16,
])
expect("types of every column", [type(value) for value in rows[0]],
       [int, int, int, int, float, float, Decimal, Decimal, str, str, str, str, str, datetime.date,
        datetime.datetime, bool])
# The catalog: pyodbc passes NULL for the names it omits, which is the table mode; cursor.description
# of a non-ASCII column name comes through SQLDescribeColW.
cursor.execute("CREATE VIEW every_view AS SELECT c_integer AS größe FROM every")
tables = {(row.table_name, row.table_type) for row in cursor.tables()}
expect("tables() lists the table and the view", {("every", "TABLE"), ("every_view", "VIEW")} <= tables, True)
expect("tables(tableType='VIEW')", [row.table_name for row in cursor.tables(tableType="VIEW")], ["every_view"])
cursor.execute("SELECT * FROM every_view")
expect("a non-ASCII column name", [column[0] for column in cursor.description], ["größe"])
cursor.fetchall()
cursor.execute("DROP VIEW every_view")
cursor.execute("DROP TABLE every")
connection.close()

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print("pyodbc: all checks passed")
