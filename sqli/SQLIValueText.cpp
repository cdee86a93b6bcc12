// sqli/SQLIValueText.cpp
//
// Bounded copies into the driver's value buffers and the text forms of the bind element. The
// capacity is the only limit trusted: a server that sends a longer value than the description
// promised gets it cut at the buffer's end, never written past it.
#include "sqli/SQLIValueText.h"

#include <cstring>
#include <string_view>

#include "sqli/SQLICommunication.h"

void storeText(SQLIValue& value, const void* bytes, std::size_t count)
{
    if (!value.data)
        return;
    if (value.capacity == 0) {
        value.truncated = true;
        return;
    }
    const std::size_t kept = count < value.capacity ? count : value.capacity - 1;
    value.truncated = kept < count;
    auto* out = static_cast<char*>(value.data);
    if (kept)
        std::memcpy(out, bytes, kept);
    out[kept] = '\0';
}

std::size_t parameterTextLength(const SQLIValue& value)
{
    if (!value.data)
        return 0;
    const void* nul = std::memchr(value.data, '\0', value.capacity);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - static_cast<const char*>(value.data))
               : value.capacity;
}

void putTextBind(SQLICommunication& comm, const SQLIValue& value)
{
    comm.putU16(0);
    comm.putString(std::string_view(static_cast<const char*>(value.data), parameterTextLength(value)));
}

void putLvarcharBind(SQLICommunication& comm, const SQLIValue& value)
{
    const std::size_t length = parameterTextLength(value);
    comm.putU16(0);
    comm.putU32(static_cast<std::uint32_t>(length));
    comm.putBytes(value.data, length);
    if (length & 1)
        comm.putByte(0);
}
