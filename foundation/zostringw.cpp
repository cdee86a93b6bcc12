// foundation/zostringw.cpp
//
// ZoStringW over std::u16string: every operation that may allocate catches the allocation
// failure, reports out of memory and answers 1, so the strings keep the nothrow contract of the
// foundation.
#include "foundation/zostringw.h"

#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#include "foundation/zoerror.h"
#include "foundation/zomarkers.h"
#include "foundation/zomemory.h"
#include "foundation/zonumber.h"
#include "foundation/zotext.h"
#include "foundation/zotextconv.h"
#include "resources/tzmessageids.h"

namespace {
// Each mutator works on one std::u16string and turns an exception into a posted report and a
// result of 1 before it can cross the noexcept boundary. Conversions and replaceAll build their
// result aside and swap it in last, so a failure leaves the old text. A template is set first,
// then filled in marker order: the substitute methods all go through fill, which draws the next
// number from the shared state and records the outcome there.
constexpr char kOutOfMemoryText[] = "Out Of Memory";

int outOfMemory()
{
    reportOutOfMemory();
    return 1;
}
}  // namespace

// Swapping with a temporary releases the buffer too, which std::u16string::clear need not do.
void ZoStringW::clear() noexcept { std::u16string().swap(text_); }

int ZoStringW::assign(std::u16string_view text) noexcept
{
    try {
        text_.assign(text);
        return 0;
    } catch (const std::exception&) {
        return outOfMemory();
    }
}

int ZoStringW::assign(std::string_view text, ZoTextEncoding mode) noexcept
{
    try {
        std::u16string converted;
        if (mode == ZoTextEncoding::Utf16) {
            // An odd trailing byte is dropped: 5 bytes give 2 units. Copying bytewise means the
            // source need not be aligned for char16_t.
            converted.resize(text.size() / 2);
            std::memcpy(converted.data(), text.data(), converted.size() * 2);
        } else if (!narrowToUtf16(text, mode, converted)) {
            ZoError* record = raiseError(kMsgConversionFailed);
            if (mode == ZoTextEncoding::Utf8) {
                record->setSqlState("01004");
                record->setStateIndex(4);
            }
            return 1;
        }
        text_.swap(converted);
        return 0;
    } catch (const std::exception&) {
        return outOfMemory();
    }
}

int ZoStringW::reserve(std::size_t units) noexcept
{
    try {
        // A size beyond max_size throws std::length_error rather than std::bad_alloc; the handler
        // takes both and reports either as out of memory.
        text_.reserve(units);
        return 0;
    } catch (const std::exception&) {
        return outOfMemory();
    }
}

int ZoStringW::append(std::u16string_view text) noexcept
{
    try {
        text_.append(text);
        return 0;
    } catch (const std::exception&) {
        return outOfMemory();
    }
}

int ZoStringW::appendBytes(std::string_view bytes) noexcept
{
    try {
        // Reserving first means no push_back below can fail, so the bytes are appended completely
        // or not at all.
        text_.reserve(text_.size() + bytes.size());
        // Going through unsigned char keeps high bytes from being sign-extended: 0xE9 becomes
        // 0x00E9, not 0xFFE9.
        for (char byte : bytes)
            text_.push_back(static_cast<unsigned char>(byte));
        return 0;
    } catch (const std::exception&) {
        return outOfMemory();
    }
}

std::size_t ZoStringW::find(std::u16string_view pattern, std::size_t from) const noexcept
{
    // An empty pattern counts as not found, which replaceAll needs: a match of length zero would
    // never move it forward.
    const std::u16string_view text = text_;
    if (pattern.empty() || pattern.size() > text.size())
        return text.size();
    for (std::size_t i = from; i + pattern.size() <= text.size(); i = nextCharW(text, i))
        if (text.compare(i, pattern.size(), pattern) == 0)
            return i;
    return text.size();
}

int ZoStringW::replace(std::size_t pos, std::size_t oldLength, std::u16string_view text) noexcept
{
    try {
        // std::u16string::replace throws when pos lies past the end; clamped, such a call appends
        // instead.
        pos = std::min(pos, text_.size());
        text_.replace(pos, oldLength, text);
        return 0;
    } catch (const std::exception&) {
        return outOfMemory();
    }
}

int ZoStringW::replaceAll(std::u16string_view pattern, std::u16string_view replacement) noexcept
{
    try {
        std::u16string result;
        std::size_t from = 0;
        // With "aXbX", X to YY: the match at 1 gives "aYY" and from 2, the match at 3 gives
        // "aYYbYY" and from 4, and the search then answers the length. Searching the untouched
        // text_ keeps inserted text from being matched again.
        for (std::size_t at = find(pattern); at < text_.size(); at = find(pattern, from)) {
            result.append(text_, from, at - from).append(replacement);
            from = at + pattern.size();
        }
        // A match is never empty, so from is still 0 only when nothing matched.
        if (from == 0)
            return 0;
        result.append(text_, from);
        text_.swap(result);
        return 0;
    } catch (const std::exception&) {
        return outOfMemory();
    }
}

const char* ZoStringW::toNarrow(ZoTextEncoding mode) noexcept
{
    try {
        const ZoTextEncoding target = narrowModeOf(mode);
        if (!utf16ToNarrow(text_, target, narrow_)) {
            narrow_.clear();
            for (char16_t unit : text_)
                narrow_.push_back(static_cast<char>(unit & 0xFF));
        }
        return narrow_.c_str();
    } catch (const std::bad_alloc&) {
        // The answer is a static text, so it stays valid although narrow_ is emptied here.
        std::string().swap(narrow_);
        return kOutOfMemoryText;
    }
}

int ZoStringW::compare(const ZoObject& other) const
{
    // The cast is unchecked: other must be a ZoStringW.
    return compareCountedNoCaseW(text_, static_cast<const ZoStringW&>(other).text_);
}

// ---- ZoParamStringW

int ZoParamStringW::setTemplate(std::string_view text, ZoTextEncoding mode) noexcept
{
    // Clearing first leaves an empty template, not the previous one, when the assignment fails.
    clear();
    return state_.restart(assign(text, mode));
}

int ZoParamStringW::setTemplateW(std::u16string_view text) noexcept
{
    clear();
    return state_.restart(assign(text));
}

int ZoParamStringW::fill(bool number, std::u16string_view value) noexcept
{
    // Text and number markers share one count, and it advances even if the fill fails or finds no
    // marker: a text followed by a number asks for text marker 1, then number marker 2.
    const std::uint16_t n = state_.nextParameter();
    try {
        // A value taken from this template would move while its markers are replaced.
        std::u16string copy;
        // std::less_equal orders pointers into unrelated buffers, where the built-in operator
        // promises no result.
        const std::less_equal<const char16_t*> notAfter;
        if (!value.empty() && notAfter(text_.data(), value.data()) &&
            notAfter(value.data(), text_.data() + text_.size())) {
            copy.assign(value);
            value = copy;
        }
        substituteMarker(text_, number ? ZoMarkerKind::Number : ZoMarkerKind::Text, n, value);
        return state_.record(0);
    } catch (const std::exception&) {
        return state_.record(outOfMemory());
    }
}

int ZoParamStringW::substituteText(std::u16string_view text) noexcept { return fill(false, text); }

int ZoParamStringW::substituteUnsigned(std::uint32_t value) noexcept
{
    char16_t digits[kDecimalBufferSize];
    return fill(true, std::u16string_view(digits, uint32ToDecimalW(digits, value)));
}

int ZoParamStringW::substituteInt(std::int32_t value) noexcept
{
    char16_t digits[kDecimalBufferSize];
    return fill(true, std::u16string_view(digits, int32ToDecimalW(digits, value)));
}
