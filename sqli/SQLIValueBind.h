// sqli/SQLIValueBind.h
//
// The request elements that carry values to the server: the bind element (one entry per
// parameter value in its wire form), the BYTE/TEXT upload that follows it, and the result-types
// element that tells the server which wire types a statement with extended-type columns wants.
// A parameter's describing entry is the description's entry for it when the statement described
// its parameters, else the value itself. Parameter buffers are read within their capacity only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/tzmessageids.h"
#include "sqli/SQLIValue.h"

class SQLICommunication;

struct SQLIBindPlan {
    const SQLIValueSet* describing = nullptr;  // the described parameters, or null
    const std::uint8_t* lobHandles = nullptr;  // 72 bytes per value for BLOB and CLOB parameters
    SQLIServerTraits traits;
};

// The entry that decides how value i goes out.
const SQLIValue& describingEntry(const SQLIValueSet& values, std::size_t i, const SQLIBindPlan& plan);
// Value i goes out as the 56-byte BYTE/TEXT descriptor and its bytes follow in upload pieces.
bool isUploaded(const SQLIValueSet& values, std::size_t i, const SQLIBindPlan& plan);

// The writers follow the buffer's convention (SQLICommunication.h): what they find wrong is kept
// in the buffer, and the request is then not sent.

// [5][u16 count] and every value. SQLI_PROTOCOL_ERROR is kept for a value the wire cannot carry
// (a type without a bind form, a buffer smaller than its form, a BLOB or CLOB without its
// handle), kMsgSqliTextTooLong for a text over 65535 bytes.
void putBindElement(SQLICommunication& comm, const SQLIValueSet& values, const SQLIBindPlan& plan);

// [41][u16 count] and, per uploaded value, its bytes in pieces [39][u16 n][bytes] of at most
// 1024 bytes and the end piece [39][u16 0]; nothing when no value is uploaded. The count is
// the number of values whose pieces follow. The request is sent in parts while it grows, so a
// large value never sits in the buffer whole; a failed send is kept like any other failure.
void putUploads(SQLICommunication& comm, const SQLIValueSet& values, const SQLIBindPlan& plan);

// [100][u16 1][u16 count] and per wire entry its wanted type and length. The scroll form (scroll
// fetch, fetch by key) asks for LVARCHAR by name, the fetch form by [u16 0] and a length.
void putResultTypes(SQLICommunication& comm, const SQLIValueSet& wire, bool scrollForm, const SQLIServerTraits& traits);
