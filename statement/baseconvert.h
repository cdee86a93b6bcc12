// statement/baseconvert.h
//
// The conversion engine in the SQL-to-C direction: a value the driver holds as (data, byte
// length, BaseValueKind) becomes the application's C type in its buffer and length/indicator,
// by the result column's SQL type. The engine picks the worker (scalar, date and time, interval,
// numeric structure, text re-encoding) and owns truncation and the pieces of SQLGetData; it
// keeps no state of its own beyond the statement's partial-read fields.
#pragma once

#include <cstddef>

#include "framework/base.h"

class BaseOutString;
class BaseStatement;

// Moves a value of result column `column` (from 1) into `out` as C type `cType` (never
// SQL_C_DEFAULT or SQL_ARD_TYPE: the caller resolves them). `kind` is a BaseValueKind; `appForm`
// marks the framework's own text in the application's Unicode form. A NULL value never comes
// here: the caller sets the indicator. 0, or 1 after posting; diagnostics name the column.
int convertColumnValue(BaseStatement& statement, SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out,
                       const void* data, std::size_t length, int kind, bool appForm = false);
// The same for the driver's large-object columns.
int convertLongColumnValue(BaseStatement& statement, SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out,
                           const void* data, std::size_t length, int kind);
