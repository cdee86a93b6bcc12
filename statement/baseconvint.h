// statement/baseconvint.h
//
// Pieces the conversion workers share; included by the workers only, never from outside the
// folder. Unaligned application buffers are read and written through memcpy.
#pragma once

#include <cstring>

#include "foundation/zoerrorkind.h"
#include "framework/baseerr.h"
#include "statement/basevalue.h"

template <class T>
inline T loadValue(const void* data) noexcept
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

template <class T>
inline void storeValue(void* target, const T& value) noexcept
{
    std::memcpy(target, &value, sizeof value);
}

inline int failWith(std::uint16_t kind) noexcept
{
    postError(kind);
    return 1;
}

// A value was cut. The caller reports it (nothing posted), or a warning (01S07); for ODBC 3
// applications in the C-to-SQL direction the conversion fails: 22001 when `asTruncation`
// (text targets, bit, a fraction dropped for an integer), else 22003.
inline int reportCut(const ConversionContext& context, bool asTruncation) noexcept
{
    if (context.mode == CutReport::ByCaller)
        return 0;
    if (context.mode == CutReport::AsWarning || !context.odbc3()) {
        postWarning(kKindFractionTruncated);
        return 0;
    }
    return failWith(asTruncation ? kKindStringTooLong : kKindOutOfRange);
}

constexpr bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
