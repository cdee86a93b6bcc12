"""pyodbc (Debian's python3-pyodbc) lists procedures and their parameters from the test server, run
by odbc-env.sh --server. The fixture: a table, a procedure with parameters and RETURNING whose
header is longer than one 256-byte piece of its stored text, a function with a LIKE parameter
that takes the type of the table's column, a function whose header has comments, RETURNS and
the extended types, and a procedure without parameters.
cursor.procedures() and cursor.procedureColumns() go through SQLProceduresW and
SQLProcedureColumnsW; each row is compared whole, and the function's of the extended types with
what cursor.columns() says of a table's columns of those types."""
import os
import sys

import pyodbc

port = os.environ["TZ_PORT"]
string = ("DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=%s;SRVR=ol_test;DB=testdb;UID=informix;PWD=informix"
          % port)
failures = []
SQL_PT_PROCEDURE = 1


def expect(what, got, wanted):
    if got != wanted:
        failures.append("%s:\n  got    %r\n  wanted %r" % (what, got, wanted))


connection = pyodbc.connect(string, autocommit=True)
cursor = connection.cursor()
cursor.execute("create table t1 (c1 decimal(8,3) not null, c2 varchar(20))")
# The parameter names make the header cross the first piece of sysprocbody.
long_name = "a_parameter_whose_name_is_long_enough_to_push_the_header_over_one_stored_piece"
cursor.execute("""create procedure p1(%s integer, b char(10) default 'x,y',
    %s_2 datetime year to fraction(3), %s_3 interval hour(3) to minute, e int8)
    returning decimal(10,2), varchar(30);
    return 1.5, 'z';
end procedure""" % (long_name, long_name, long_name))
cursor.execute("""create function f1(k like t1.c1, n smallint) returning integer;
    return 1;
end function""")
cursor.execute("create procedure p3() end procedure")
# Comments hold a parameter's words, a quote and a ";"; the types are those of t2's columns.
cursor.execute("create table t2 (a boolean, c lvarchar(2000), d blob, e clob)")
cursor.execute("""create function f2(a boolean, -- the flag's; not b int
    /* b int, */ c lvarchar(2000), d blob, e clob)
    returns boolean /* , int */;
    return 't';
end function""")

# PROCEDURE_CAT, SCHEM, NAME, the three counts (never known: NULL), REMARKS, PROCEDURE_TYPE.
expect("procedures()", [tuple(row) for row in cursor.procedures()],
       [("testdb", "informix", name, None, None, None, None, SQL_PT_PROCEDURE) for name in ("f1", "f2", "p1", "p3")])
expect("procedures(procedure='p_')", [row.procedure_name for row in cursor.procedures(procedure="p_")], ["p1", "p3"])
expect("procedures(schema='nobody')", cursor.procedures(schema="nobody").fetchall(), [])

IN, RESULT = pyodbc.SQL_PARAM_INPUT, pyodbc.SQL_RESULT_COL


def procedure_columns(**arguments):
    """(COLUMN_NAME, COLUMN_TYPE, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS,
    NUM_PREC_RADIX, NULLABLE, COLUMN_DEF, SQL_DATA_TYPE, SQL_DATETIME_SUB, CHAR_OCTET_LENGTH,
    ORDINAL_POSITION, IS_NULLABLE) of each row, after checking its first three columns."""
    rows = []
    for row in cursor.procedureColumns(**arguments):
        expect("procedure of %s" % row.column_name, (row.procedure_cat, row.procedure_schem),
               ("testdb", "informix"))
        rows.append((row.procedure_name, row.column_name, row.column_type, row.data_type, row.type_name,
                     row.column_size, row.buffer_length, row.decimal_digits, row.num_prec_radix, row.nullable,
                     row.remarks, row.column_def, row.sql_data_type, row.sql_datetime_sub, row.char_octet_length,
                     row.ordinal_position, row.is_nullable))
    return rows


p1 = [
    ("p1", long_name, IN, 4, "INTEGER", 10, 4, 0, 10, 2, None, None, 4, None, None, 1, ""),
    ("p1", "b", IN, 1, "CHAR", 10, 10, None, None, 2, None, "'x,y'", 1, None, 10, 2, ""),
    ("p1", long_name + "_2", IN, 93, "datetime year to fraction(3)", 23, 16, 3, None, 2, None, None, 9, 3, None,
     3, ""),
    ("p1", long_name + "_3", IN, 111, "interval hour(3) to minute", 6, 28, 0, None, 2, None, None, 10, 11, None,
     4, ""),
    ("p1", "e", IN, -5, "INT8", 19, 8, 0, 10, 2, None, None, -5, None, None, 5, ""),
    ("p1", "", RESULT, 3, "DECIMAL", 10, 10, 2, 10, 2, None, None, 3, None, None, 1, ""),
    ("p1", "", RESULT, 12, "VARCHAR", 30, 30, None, None, 2, None, None, 12, None, 30, 2, ""),
]
expect("procedureColumns(procedure='p1')", procedure_columns(procedure="p1"), p1)
# The LIKE parameter has t1.c1's type.
expect("procedureColumns(procedure='f1')", procedure_columns(procedure="f1"), [
    ("f1", "k", IN, 3, "DECIMAL", 8, 8, 3, 10, 2, None, None, 3, None, None, 1, ""),
    ("f1", "n", IN, 5, "smallint", 5, 2, 0, 10, 2, None, None, 5, None, None, 2, ""),
    ("f1", "", RESULT, 4, "INTEGER", 10, 4, 0, 10, 2, None, None, 4, None, None, 1, ""),
])
# The parameters of the extended types read as the columns of those types do.
columns = [(row.column_name, row.data_type, row.type_name, row.column_size) for row in cursor.columns(table="t2")]
f2 = [(row[1], row[3], row[4], row[5]) for row in procedure_columns(procedure="f2")]
expect("procedureColumns(procedure='f2')", f2, columns + [("", columns[0][1], columns[0][2], columns[0][3])])
expect("t2's BOOLEAN column", columns[0], ("a", -7, "BOOLEAN", 1))
# Naming the database puts it before every system table of the query.
expect("procedures(catalog='testdb')", [row.procedure_name for row in cursor.procedures(catalog="testdb")],
       ["f1", "f2", "p1", "p3"])
expect("procedureColumns(catalog='testdb', procedure='p1')", procedure_columns(catalog="testdb", procedure="p1"), p1)
# Every procedure at once: the parameters of each are its own, p3 has none.
everything = procedure_columns()
expect("procedureColumns() procedures", sorted({row[0] for row in everything}), ["f1", "f2", "p1"])
expect("procedureColumns() p1 rows", [row for row in everything if row[0] == "p1"], p1)
# A procedure without parameters has no rows, and its empty result keeps the 19 columns described.
cursor.procedureColumns(procedure="p3")
expect("p3's rows and columns", (cursor.fetchall(), len(cursor.description)), ([], 19))

connection.close()
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("pyodbc_procs_test: all checks passed")
