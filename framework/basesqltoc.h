// framework/basesqltoc.h
//
// What the SQL-to-C direction allows, as the fetch engine and SQLGetData check it before any
// value moves: which C types a column of an SQL type converts to (BaseStatement::
// checkSqlToCConversion) and the C type that SQL_C_DEFAULT stands for. The conversions
// themselves are the conversion engine's (statement/baseconvert.h).
#pragma once

#include "framework/base.h"

// The C type SQL_C_DEFAULT stands for with a column of `sqlType`; `wideAsNarrow` gives
// SQL_C_CHAR for the wide character types.
SQLSMALLINT defaultCType(SQLSMALLINT sqlType, bool wideAsNarrow) noexcept;

// True when a value of SQL type `sqlType` converts to C type `cType` (ODBC's conversion table).
bool isSqlToCConvertible(SQLSMALLINT sqlType, SQLSMALLINT cType) noexcept;
