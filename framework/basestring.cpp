// framework/basestring.cpp
//
// The output buffer rules. A buffer with no room even for the terminator receives as many
// zero bytes as fit (none for a length of 0 or less); a null buffer receives nothing, and its
// length target the whole length without a warning.
#include "framework/basestring.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/zotext.h"
#include "foundation/zotextconv.h"
#include "framework/baseerr.h"

namespace {
constexpr std::uint32_t kConversionFailed = 2737;
}  // namespace

void writeUInteger(SQLPOINTER value, std::uint32_t number, SQLINTEGER* length)
{
    if (value)
        std::memcpy(value, &number, sizeof number);
    if (length)
        *length = sizeof number;
}

void writePointer(SQLPOINTER value, SQLPOINTER pointer, SQLINTEGER* length)
{
    if (value)
        std::memcpy(value, &pointer, sizeof pointer);
    if (length)
        *length = sizeof pointer;
}

int convertToUtf16(std::string_view text, ZoTextEncoding encoding, std::u16string& out)
{
    if (narrowToUtf16(text, encoding, out))
        return 0;
    raiseError(kConversionFailed);
    return 1;
}

int convertFromUtf16(std::u16string_view text, ZoTextEncoding encoding, std::string& out)
{
    if (utf16ToNarrow(text, encoding, out))
        return 0;
    raiseError(kConversionFailed);
    return 1;
}

void discardTruncationWarning()
{
    ZoErrorList* list = currentErrorList();
    ZoError* last = list ? list->last() : nullptr;
    if (last && last->isWarning() && last->stateIndex() == kKindTruncated)
        discardLastError();
}

void BaseOutString::setLength(SQLLEN length)
{
    if (length16_)
        *length16_ = static_cast<SQLSMALLINT>(std::min<SQLLEN>(length, std::numeric_limits<SQLSMALLINT>::max()));
    else if (length32_)
        *length32_ = static_cast<SQLINTEGER>(std::min<SQLLEN>(length, std::numeric_limits<SQLINTEGER>::max()));
    else if (length64_)
        *length64_ = length;
}

void BaseOutString::setText(std::string_view text, ZoTextEncoding encoding)
{
    setLength(static_cast<SQLLEN>(text.size()));
    if (!buffer_)
        return;
    auto* out = static_cast<char*>(buffer_);
    if (bufferLength_ < 1) {
        cut_ = !text.empty();
    } else {
        std::size_t room = static_cast<std::size_t>(bufferLength_) - 1;
        std::size_t n = text.size();
        if (n > room) {
            n = completeLength(text.substr(0, room), encoding);
            cut_ = true;
        }
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    if (cut_)
        postWarning(kKindTruncated);
}

void BaseOutString::setTextW(std::u16string_view text, bool lengthInUnits)
{
    const SQLLEN unitSize = lengthInUnits ? 1 : static_cast<SQLLEN>(sizeof(char16_t));
    setLength(static_cast<SQLLEN>(text.size()) * unitSize);
    if (!buffer_)
        return;
    const SQLLEN bytes = bufferLength_ > 0 ? bufferLength_ * (lengthInUnits ? 2 : 1) : 0;
    if (bytes < 2) {
        if (bytes == 1)
            *static_cast<unsigned char*>(buffer_) = 0;
        cut_ = !text.empty();
    } else {
        std::size_t room = static_cast<std::size_t>(bytes / 2) - 1;
        std::size_t n = text.size();
        if (n > room) {
            n = room;
            if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
                --n;
            cut_ = true;
        }
        auto* out = static_cast<char*>(buffer_);
        std::memcpy(out, text.data(), n * sizeof(char16_t));
        std::memset(out + n * sizeof(char16_t), 0, sizeof(char16_t));
    }
    if (cut_)
        postWarning(kKindTruncated);
}
