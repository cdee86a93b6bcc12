// framework/basedescribe.h
//
// The description of a statement's result columns: SQLNumResultCols, SQLDescribeCol and
// SQLColAttribute read the IRD (basedescribe.cpp holds those operations of BaseStatement), and
// the default size, octet length, decimal digits and radix of an SQL type fill in what a
// description leaves open, for the driver's result columns and the catalog results alike.
#pragma once

#include "framework/base.h"

// The answer of the decimal digits and the radix for a type they do not apply to.
constexpr SQLSMALLINT kNotApplicable = 32767;

// The column size of a type: fixed for the numeric, date and GUID types, else `size`. BIGINT
// gives 20 for `unsignedCode` 1, 19 for 0 and `size` for 2.
SQLULEN defaultColumnSize(SQLSMALLINT type, SQLULEN size, int unsignedCode, bool binaryPrecision);
// A given octet length of a character, binary, NUMERIC or DECIMAL type (or an unlisted one)
// when it is not 0, else the length the type's values take.
SQLLEN defaultOctetLength(SQLSMALLINT type, SQLLEN precision, SQLSMALLINT scale, SQLLEN octetLength);
SQLSMALLINT defaultDecimalDigits(SQLSMALLINT type, SQLSMALLINT digits);
// The column size of an interval type by ODBC's rule: the characters of its fields and
// separators for leading precision `leading` and `fraction` digits of the second, without a sign.
SQLLEN intervalColumnSize(SQLSMALLINT type, SQLLEN leading, SQLLEN fraction);
SQLSMALLINT defaultRadix(SQLSMALLINT type, SQLSMALLINT radix, bool binaryPrecision);

// The precision and scale of the statement's IRD records of fixed-size types.
void setDefaultColumnSizes(BaseStatement& statement);
