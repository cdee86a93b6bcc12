// framework/basestring.cpp
//
// The input and output text arguments and the conversions of the Unicode twins. An output buffer
// with no room even for the terminator receives as many zero bytes as fit, at most three (none
// for a length of 0 or less); a null buffer receives nothing, and its length target the whole
// length without a warning.
#include "framework/basestring.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/zotext.h"
#include "foundation/zotextconv.h"
#include "framework/baseerr.h"
#include "framework/baseoptions.h"
#include "framework/basewide.h"
#include "resources/tzmessageids.h"

namespace {
// Input texts are viewed in place and copied only when a terminated or owned copy is asked for. On
// the output side the value setters all funnel into place(), which reports the length first, then
// decides how many bytes fit, copies them and writes the terminator. The Unicode helpers convert
// UTF-16 arguments to narrow text and results back to UTF-16, and wipe what they held when they
// are reused or destroyed. Failures are posted to the error list and returned as 1, while a cut
// value only adds a warning.
constexpr std::uint16_t kKindIndicatorRequired = 33;  // 22002

bool isLeadSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The UTF-16 unit at an index of bytes that need not be aligned.
char16_t unitAt(const unsigned char* bytes, std::size_t index)
{
    char16_t unit = 0;
    std::memcpy(&unit, bytes + 2 * index, sizeof unit);
    return unit;
}

// The bytes of the whole units that fit into `room` bytes, not ending on the first half of a
// pair that the cut separates from its second.
std::size_t fittingUnitBytes(const unsigned char* bytes, std::size_t length, std::size_t room)
{
    // With 8 bytes of text and room for 5, two units fit; if the second is a lead surrogate, only
    // one is kept and 2 is returned. The `2 * n < length` test limits this to real cuts, so an
    // unpaired lead unit that ends a text of whole units stays, and `n > 0` keeps the index from
    // wrapping.
    std::size_t n = std::min(room, length) / 2;
    if (2 * n < length && n > 0 && isLeadSurrogate(unitAt(bytes, n - 1)))
        --n;
    return 2 * n;
}
}  // namespace

// ---- Input

BaseInString::BaseInString(const void* text, SQLLEN length, ZoTextEncoding encoding)
    : ZoSubString(encoding), callerText_(text), callerLength_(length)
{
    const auto* chars = static_cast<const char*>(text);
    std::size_t n = 0;
    if (chars && length == SQL_NTS)
        n = std::strlen(chars);
    else if (chars && length > 0)
        n = static_cast<std::size_t>(length);
    set(std::string_view(chars ? chars : "", n), encoding);
}

bool BaseInString::isValidLength(const void* text, SQLLEN length)
{
    if (length == SQL_NTS)
        return true;
    if (length < 0)
        return false;
    // A null pointer passes with any length that is not negative, because the constructor reads it
    // as empty text. An SQL_NTS text needs no search, since its first NUL is its end.
    return !text || length == 0 || !std::memchr(text, '\0', static_cast<std::size_t>(length));
}

int BaseInString::releaseText(ZoString& out)
{
    // The copy comes first: the view may point into copy_, which is cleared below, and on failure
    // this string still holds its text.
    if (out.assign(view(), mode()) != 0)
        return 1;
    copy_.clear();
    owned_ = false;
    set({}, mode());
    callerText_ = nullptr;
    callerLength_ = 0;
    return 0;
}

const char* BaseInString::terminatedText(std::size_t offset)
{
    // An offset past the end is clamped, so the caller gets a pointer to the terminator, an empty
    // string, rather than one beyond the buffer.
    offset = std::min(offset, length());
    if (!owned_ && callerLength_ != SQL_NTS) {
        // An explicit length: the caller's buffer need not hold a NUL, and is never written.
        if (copy_.assign(view(), mode()) != 0)
            return nullptr;
        // From here the view refers to copy_, so later calls return the same copy instead of
        // making another.
        owned_ = true;
        set(copy_.view(), mode());
    }
    return (text() ? text() : "") + offset;
}

// ---- Output

bool writeTerminatedW(std::u16string_view text, char16_t* buffer, SQLLEN capacity)
{
    if (!buffer || capacity < 1)
        return text.empty();
    // The capacity counts units and one is kept for the terminator. With a capacity of 4 and five
    // units of text the room is 6 bytes, so three units are copied, buffer[3] becomes 0 and the
    // result is false; if the third unit were a lead surrogate, only two would be copied.
    const std::size_t n = fittingUnitBytes(reinterpret_cast<const unsigned char*>(text.data()), 2 * text.size(),
                                           2 * (static_cast<std::size_t>(capacity) - 1)) /
        2;
    std::memcpy(buffer, text.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return n == text.size();
}

void BaseOutString::setLength(SQLLEN length)
{
    // Each constructor sets at most one target. A length too large for a narrow target is stored
    // as its maximum, so 40000 becomes 32767 in a 16-bit target instead of wrapping to a negative
    // number; SQL_NULL_DATA passes through unchanged.
    if (length32_)
        *length32_ = static_cast<SQLINTEGER>(std::min<SQLLEN>(length, std::numeric_limits<SQLINTEGER>::max()));
    else if (length16_)
        *length16_ = static_cast<SQLSMALLINT>(std::min<SQLLEN>(length, std::numeric_limits<SQLSMALLINT>::max()));
    else if (length64_)
        *length64_ = length;
}

std::size_t BaseOutString::usableLength(SQLSMALLINT cType, int width) const
{
    if (bufferLength_ <= 0)
        return 0;
    const auto size = static_cast<std::size_t>(bufferLength_);
    if (cType == SQL_C_CHAR)
        return size - 1;
    // A 7-byte buffer leaves 5 bytes after the terminator, rounded down to 4. Sizes below 3 cannot
    // hold a unit and a terminator, and for 0 and 1 the subtraction would wrap.
    if (cType == SQL_C_WCHAR && width == 2)
        return size < 3 ? 0 : (size - 2) & ~std::size_t{1};
    if (cType == SQL_C_WCHAR)
        return size - 1;
    return size;
}

void BaseOutString::setResultLength(SQLLEN length)
{
    setLength(length);
    if (indicator_)
        *indicator_ = 0;
}

void BaseOutString::terminateAt(std::size_t at, int width)
{
    if (!buffer_ || bufferLength_ <= 0)
        return;
    const auto size = static_cast<std::size_t>(bufferLength_);
    // The terminator shrinks to the buffer if that is smaller, and its position is moved back: in
    // 10 bytes, a width of 2 at byte 9 is written at byte 8.
    const auto w = std::min(static_cast<std::size_t>(std::clamp(width, 1, 3)), size);
    std::memset(static_cast<unsigned char*>(buffer_) + std::min(at, size - w), 0, w);
}

void BaseOutString::place(const void* data, std::size_t length, SQLLEN reported, int width, Fit fit,
                          ZoTextEncoding encoding, bool swap)
{
    written_ = 0;
    // Length and indicator are stored before the buffer is looked at, so a call with a null buffer
    // still learns the whole size. written_ restarts with each copy, but cut_ stays set once any
    // copy was cut.
    setLength(reported);
    if (indicator_)
        *indicator_ = 0;
    if (!buffer_)
        return;
    auto* out = static_cast<unsigned char*>(buffer_);
    const auto w = static_cast<std::size_t>(std::clamp(width, 0, 3));
    const std::size_t size = bufferLength_ > 0 ? static_cast<std::size_t>(bufferLength_) : 0;
    // The second test matters for a width of 0, where `size < w` can never be true.
    const bool noRoom = size < w || bufferLength_ <= 0;
    std::size_t n = length;
    if (noRoom || size < length + w) {
        if (noRoom) {
            // Not even the terminator fits: zero bytes as far as the buffer goes.
            std::memset(out, 0, std::min<std::size_t>(size, 3));
            n = 0;
        } else {
            // Here room is always less than length, so reading `room` bytes stays inside the data.
            // Five UTF-16 units in a 10-byte buffer have 10 bytes of text but 8 of room: four
            // units are copied and the terminator takes the last two bytes.
            const std::size_t room = size - w;
            switch (fit) {
            case Fit::Bytes: n = room; break;
            case Fit::Characters:
                n = completeLength(std::string_view(static_cast<const char*>(data), room), encoding);
                break;
            case Fit::Units:
                // Whole units, and never the first half of a pair without its second: a cut
                // elsewhere shows the application a character that is not in the text.
                n = fittingUnitBytes(static_cast<const unsigned char*>(data), length, room);
                break;
            }
        }
        // Only a value that lost bytes was cut: an empty text in an empty buffer was not.
        if (n < length) {
            cut_ = true;
            postWarning(kKindTruncated);
        }
        if (noRoom)
            return;
    }
    written_ = n;
    const auto* in = static_cast<const unsigned char*>(data);
    if (swap) {
        // Bytes 41 00 become 00 41. An odd last byte has no partner and is copied as it is.
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            out[i] = in[i + 1];
            out[i + 1] = in[i];
        }
        if (n % 2 != 0)
            out[n - 1] = in[n - 1];
    } else if (n > 0) {
        std::memcpy(out, in, n);
    }
    // Both paths leave n + w within the buffer size, so this write cannot run past the end; a
    // width of 0 writes nothing.
    std::memset(out + n, 0, w);
}

void BaseOutString::setValue(const void* data, std::size_t length, bool terminate, int width)
{
    setValueSwapped(data, length, terminate, width, false);
}

void BaseOutString::setValueSwapped(const void* data, std::size_t length, bool terminate, int width, bool swap)
{
    // Without a terminator the width becomes 0, which also selects cutting by bytes, even when the
    // caller passed a width of 2.
    const int w = terminate ? width : 0;
    place(data, length, static_cast<SQLLEN>(length), w, w == 2 ? Fit::Units : Fit::Bytes, ZoTextEncoding::Ansi, swap);
}

void BaseOutString::setText(std::string_view text, ZoTextEncoding encoding)
{
    if (encoding == ZoTextEncoding::Utf16) {
        place(text.data(), text.size(), static_cast<SQLLEN>(text.size()), 2, Fit::Units);
        return;
    }
    place(text.data(), text.size(), static_cast<SQLLEN>(text.size()), 1, Fit::Characters, encoding);
}

void BaseOutString::setTextW(std::u16string_view text, bool lengthInUnits)
{
    const std::size_t bytes = text.size() * sizeof(char16_t);
    const SQLLEN bufferBytes = bufferLength_;
    // place() works in bytes, so a length in units is doubled for this one call, capped where
    // doubling would overflow. With a buffer of 5 units and a text of 6, the room is 8 bytes: four
    // units are written and 6 is reported.
    if (lengthInUnits)
        bufferLength_ = bufferLength_ > std::numeric_limits<SQLLEN>::max() / 2 ? std::numeric_limits<SQLLEN>::max()
                                                                               : bufferLength_ * 2;
    place(text.data(), bytes, static_cast<SQLLEN>(lengthInUnits ? text.size() : bytes), 2, Fit::Units);
    // Restored so that a second call does not double the length again.
    bufferLength_ = bufferBytes;
}

int BaseOutString::setNull(int width)
{
    // Checked before anything is written: without a target the application could not tell a null
    // from an empty text.
    if (!length16_ && !length32_ && !length64_ && !indicator_) {
        postError(kKindIndicatorRequired);
        return 1;
    }
    setLength(SQL_NULL_DATA);
    if (indicator_)
        *indicator_ = SQL_NULL_DATA;
    if (buffer_ && bufferLength_ > 0)
        std::memset(buffer_, 0,
                    std::min<std::size_t>(static_cast<std::size_t>(bufferLength_),
                                          static_cast<std::size_t>(std::clamp(width, 1, 3))));
    return 0;
}

SQLLEN BaseOutString::getLengthAt(std::size_t row) const
{
    if (length32_)
        return length32_[row];
    if (length16_)
        return length16_[row];
    if (length64_)
        return length64_[row];
    return -1;
}

void writeUInteger(SQLPOINTER value, std::uint32_t number, SQLINTEGER* length)
{
    // memcpy is used because the caller's pointer need not be aligned for the type. The size is
    // reported even when there is no value buffer.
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

// ---- The Unicode twins' conversions

int convertToUtf16(std::string_view text, ZoTextEncoding encoding, std::u16string& out)
{
    if (narrowToUtf16(text, encoding, out))
        return 0;
    raiseError(kMsgConversionFailed);
    return 1;
}

int convertFromUtf16(std::u16string_view text, ZoTextEncoding encoding, std::string& out)
{
    if (utf16ToNarrow(text, encoding, out))
        return 0;
    raiseError(kMsgConversionFailed);
    return 1;
}

void discardTruncationWarning()
{
    ZoErrorList* list = currentErrorList();
    ZoError* last = list ? list->last() : nullptr;
    // Only the newest entry is examined, so this must follow directly after the copy whose warning
    // is to be dropped. An error, or a warning of another kind, is left in place.
    if (last && last->isWarning() && last->stateIndex() == kKindTruncated)
        discardLastError();
}

BaseWideArgument::~BaseWideArgument() { wipeSecret(narrow_); }

int BaseWideArgument::convert(const SQLWCHAR* text, SQLLEN units, ZoTextEncoding encoding)
{
    // The old text is wiped and the argument marked null before any check, so every early return
    // leaves a null argument rather than the previous value.
    wipeSecret(narrow_);
    null_ = true;
    if (units < 0 && units != SQL_NTS) {
        postError(kKindInvalidLength);
        return 1;
    }
    if (!text)
        return 0;
    const auto* wide = reinterpret_cast<const char16_t*>(text);
    // The length counts UTF-16 units, not bytes, and SQL_NTS is measured up to the NUL.
    const std::u16string_view view =
        units == SQL_NTS ? std::u16string_view(wide) : std::u16string_view(wide, static_cast<std::size_t>(units));
    if (convertFromUtf16(view, encoding, narrow_) != 0)
        return 1;
    null_ = false;
    return 0;
}

SQLSMALLINT BaseWideArgument::length16() const
{
    // Conversion can lengthen a text: 20000 units of two-byte UTF-8 characters give 40000 bytes,
    // which no SQLSMALLINT holds. SQL_NTS then makes the callee measure up to the terminator.
    if (narrow_.size() > static_cast<std::size_t>(std::numeric_limits<SQLSMALLINT>::max()))
        return SQL_NTS;
    return static_cast<SQLSMALLINT>(narrow_.size());
}

SQLINTEGER BaseWideArgument::length32() const
{
    if (narrow_.size() > static_cast<std::size_t>(std::numeric_limits<SQLINTEGER>::max()))
        return SQL_NTS;
    return static_cast<SQLINTEGER>(narrow_.size());
}

BaseNarrowOutput::~BaseNarrowOutput() { wipeSecret(text); }

int BaseNarrowOutput::toUtf16(ZoTextEncoding encoding, std::u16string& out) const
{
    // Going through c_str() ends the text at its first NUL, so whatever follows it in the string
    // is not converted.
    return convertToUtf16(std::string_view(text.c_str()), encoding, out);
}

void wipeWide(std::u16string& text) noexcept
{
    // Wiping must precede clear(), which sets the size to 0. explicit_bzero is used because a
    // plain memset of memory about to be dropped may be optimized away.
    explicit_bzero(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}
