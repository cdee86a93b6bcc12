// framework/basestmtattr.h
//
// The statement options as the attribute functions of a statement and of a connection share
// them: the check of a value against what the connection offers, with the downgrades of cursor
// type, concurrency and bookmarks, and the words of the option block each option maps to. The
// options that live in a statement's descriptors are the statement's (basestmtattr.cpp).
#pragma once

#include "framework/base.h"
#include "framework/baseattr.h"

// Private statement attributes of this driver.
inline constexpr SQLINTEGER kStmtAttrRowCountTarget = 1047;  // an SQLLEN* that receives the row count
inline constexpr SQLINTEGER kStmtAttrSaveAsXml = 1053;  // writes the result set to the XML file named
inline constexpr SQLINTEGER kStmtAttrPersistOption = 1054;  // how kStmtAttrSaveAsXml writes it

// Checks the value of a statement option against the connection: an option it does not offer
// is HYC00; a value above the option's limit becomes the limit, and a cursor type, concurrency
// or bookmark kind the driver does not offer becomes the nearest one it does, each with 01S02.
// `current` is the block the value is for. 0 with `value` the value to store, or 1 after posting.
int adjustStatementOption(BaseConnection& connection, const BaseStatementOptions& current, SQLINTEGER option,
                          SQLULEN& value);

// The option block's word of an option: true with its value, false for an option the block
// does not hold.
bool readStatementOption(const BaseStatementOptions& block, SQLINTEGER option, SQLULEN& value);
// Stores an adjusted value: the block's word or bit, and the cursor-changed bit where the option
// changes the cursor. An option the block does not hold changes nothing.
void storeStatementOption(BaseStatementOptions& block, SQLINTEGER option, SQLULEN value);

// The capability word of a cursor type.
BaseCursorWord cursorWordOf(SQLULEN cursorType);
