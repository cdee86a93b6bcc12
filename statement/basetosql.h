// statement/basetosql.h
//
// Application values made SQL values: the C-to-SQL half of the conversion engine, for parameters
// and for the columns SQLSetPos and SQLBulkOperations write. A value of a C type is checked
// against the SQL type, column size and scale it is sent as, and written in the value kind the
// driver asks for. The arithmetic is the workers' (basescalar, basedatetime, baseinterval,
// basenumeric); text moves between the application's forms through the connection's re-encoder.
#pragma once

#include <cstddef>

#include "framework/base.h"
#include "statement/basevalue.h"

// 0 when a value of the C type may be sent as the SQL type, else 1 after 07006 (message 6011
// with the parameter, the C type and the SQL type).
int checkCToSqlConversion(SQLUSMALLINT parameter, SQLSMALLINT cType, SQLSMALLINT sqlType);

// What the value is sent as. `descriptorScale`: the scale the application set on the
// parameter's descriptor record, which an SQL_C_NUMERIC value is read with (null: its own).
struct CToSqlColumn {
    SQLSMALLINT sqlType = SQL_CHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT scale = 0;
    bool isUnsigned = false;
    const int* descriptorScale = nullptr;
};

// Where the value goes: `kind` is the kind asked for (text kinds VK_CHAR and VK_WCHAR give the
// connection's narrow text and the application's wide form); `size` is what `buffer` holds.
// The byte length goes to `length`; without one a text result is terminated. `capacity` bounds
// a wide text result (0: only the buffer does) and is the size a raw binary value must have.
struct CToSqlTarget {
    int kind = VK_CHAR;
    void* buffer = nullptr;
    std::size_t size = 0;
    SQLLEN* length = nullptr;
    std::size_t capacity = 0;
};

// Converts one value (`length` in bytes, or SQL_NTS for text). `appForm`: the requested kinds
// VK_APP_UTF16 to VK_UTF16_SWAPPED stand for wide text. 0, or 1
// after posting: 07006, 22001 (text longer than the column; ODBC 2: 01004 and cut), 22003
// (binary data of the wrong size, message 6050), 22007/22008 (an invalid date or time), 22018,
// and the workers' diagnostics.
int convertCToSql(BaseStatement& statement, SQLSMALLINT cType, const CToSqlColumn& column, const void* data,
                  SQLLEN length, CToSqlTarget& target, bool appForm = false);

// The C type SQL_C_DEFAULT stands for with a parameter of `sqlType`.
SQLSMALLINT defaultParameterCType(SQLSMALLINT sqlType);

// convertCToSql for driver parameter `parameter` (from 1, without a procedure's return value):
// the SQL type, size (the length of text and binary types, else the precision), scale and
// unsigned flag come from its IPD record, the C type and the scale of an SQL_C_NUMERIC value
// from its APD record.
int convertParameterValue(BaseStatement& statement, SQLUSMALLINT parameter, const void* data, SQLLEN length,
                          CToSqlTarget& target, bool appForm = false);

// The kind a column written by SQLSetPos or SQLBulkOperations is sent in, by its SQL type.
int columnUpdateKind(SQLSMALLINT sqlType, bool isUnsigned);
