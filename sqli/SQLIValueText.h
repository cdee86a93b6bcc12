// sqli/SQLIValueText.h
//
// Moving bytes between the wire and the driver's value buffers within their capacity. Texts
// (CHAR, VARCHAR, LVARCHAR, the interval text) are stored NUL-terminated and cut to the buffer,
// which marks the value truncated; a fixed form that does not fit is not written at all and is
// marked the same way. Parameter texts are read up to their NUL or the buffer's end, never past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sqli/SQLIValue.h"

class SQLICommunication;

// The bytes and a NUL into the value's buffer; nothing without a buffer.
void storeText(SQLIValue& value, const void* bytes, std::size_t count);
// A fixed form of `count` bytes; nothing without a buffer. Inline: a fetched row stores one per column.
inline void storeForm(SQLIValue& value, const void* form, std::size_t count)
{
    if (!value.data)
        return;
    value.truncated = value.capacity < count;
    if (!value.truncated)
        std::memcpy(value.data, form, count);
}
// The length of a parameter's text: up to its NUL, at most the capacity.
std::size_t parameterTextLength(const SQLIValue& value);
// True when the parameter's buffer holds at least `count` bytes of its form.
inline bool holdsForm(const SQLIValue& value, std::size_t count) { return value.data && value.capacity >= count; }

// Text bind data: u16 0 and the text in the padded form (the buffer keeps kMsgSqliTextTooLong when it is over
// 65535 bytes).
void putTextBind(SQLICommunication& comm, const SQLIValue& value);
// LVARCHAR bind data: u16 0, u32 length, the bytes, a 0 byte when the length is odd.
void putLvarcharBind(SQLICommunication& comm, const SQLIValue& value);
