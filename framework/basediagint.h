// framework/basediagint.h
//
// Private to the diagnostics readers (basediag.cpp, basediagfield.cpp): the message as the
// application reads it and the writers that cut texts into application buffers. Nothing outside
// those two files includes this header.
#pragma once

#include <string>
#include <string_view>

#include "framework/baseerr.h"

// Whether a text went into the buffer whole or had to be cut.
enum class BaseTextWrite {
    Whole,
    Cut
};

// The record's message with its prefix: "[Norvane][ODBC <driver> driver]", then "[<DBMS>]" for
// a record with a native error on a connection, then the text. "[Norvane][ODBC ]" without a
// connection. A record without text gives the prefix alone.
std::u16string formattedDiagMessage(BaseErrorList& list, ZoError& record);

// The driver's display name: kMsgDriverDisplayName, or kMsgDbmsName when that is empty.
std::u16string diagDriverName(BaseConnection& connection);

// The encoding of the narrow texts read from a record: its connection's, else the record's own.
ZoTextEncoding diagNarrowEncoding(const BaseErrorList& list, const ZoError& record);

// The SQLSTATE the record reports in its ODBC 3 form, five characters.
std::string_view diagSqlState(const ZoError& record);

// Whether a cut message answers SQL_SUCCESS_WITH_INFO: not when the connection's work-arounds
// ask for silence.
bool diagCutWarns(const BaseErrorList& list);

// Writes text as narrow text in the encoding into a buffer of bufferLength bytes (terminated
// when there is room for anything), never splitting a character; `length` receives the bytes
// the whole text needs. A null buffer only measures.
BaseTextWrite writeDiagNarrow(std::u16string_view text, ZoTextEncoding encoding, SQLCHAR* buffer, SQLLEN bufferLength,
                              SQLLEN& length);

// Writes text into a UTF-16 buffer of `capacity` units (terminated when there is room for
// anything), never splitting a surrogate pair. A null buffer only measures.
BaseTextWrite writeDiagWide(std::u16string_view text, SQLWCHAR* buffer, SQLLEN capacity);

// A length for an SQLSMALLINT target, held at its largest value.
SQLSMALLINT diagShortLength(SQLLEN length);
