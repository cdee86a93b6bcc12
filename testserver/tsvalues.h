// testserver/tsvalues.h
//
// Values between SQLite and the wire: a column value of a result row becomes its tuple bytes in
// the column's Informix type, and a parameter value of a bind element becomes an SQLite value in
// the storage of the column it is compared with or assigned to (when the statement names one).
//
// NULL in a tuple: CHAR all zero bytes; VARCHAR [1][0]; SMALLINT 0x8000; INTEGER, SERIAL and DATE
// 0x80000000; INT8 sign word 0; FLOAT and SMALLFLOAT all bits set; DECIMAL, DATETIME and INTERVAL
// exponent byte 0; BYTE/TEXT bit 0 of descriptor byte 39; LVARCHAR, BOOLEAN, BLOB and CLOB a first
// byte 1.
#pragma once

#include <cstdint>

#include "testserver/tsengine.h"
#include "testserver/tstypes.h"

struct sqlite3_stmt;

namespace ifxtest {

class LobStore;

struct ValueOptions {
    bool floatBigEndian = false;
    // Where BYTE, TEXT, BLOB and CLOB contents go when a row is encoded, and where a bound
    // smart-large-object handle is looked up. Without one, tuples name no contents.
    LobStore* lobs = nullptr;
    // A 9.51 server's BOOLEAN: [u8 NULL flag][u8 value], with the row's tuple element shaped to
    // match (putTuple).
    bool shortBooleans = false;
};

// Appends column `column` of the current row in type t. False with an error for a stored value
// the type cannot carry; rounded is set when digits were rounded away to fit the slot.
bool encodeValue(ByteWriter& out, sqlite3_stmt* row, int column, const IfxType& t, const ValueOptions& options,
                 SqlError& error, bool& rounded);

// Binds a client's value to parameter `index`, in the storage of `target` when it is known.
bool bindValue(sqlite3_stmt* statement, int index, const BindValue& value, const IfxType* target,
               const ValueOptions& options, SqlError& error);

}  // namespace ifxtest
