// foundation/ucnvconv.cpp
//
// The converter set. Every conversion runs the same three steps: ASCII bytes are copied while
// both code pages keep ASCII as it is (EBCDIC, UTF-16 and the escape-based encodings do not);
// the rest goes through ICU with a pivot; and when that does not fit, the text is converted
// again one character at a time, so the output ends on a whole character and the length the
// whole text needs is known. Callbacks on every converter carry out the owner's policy.
#include "foundation/ucnvconv.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/ucnvint.h"
#include "foundation/ucnvmib.h"
#include "foundation/zoerror.h"
#include "foundation/zoerrorkind.h"
#include "foundation/zomemory.h"
#include "foundation/zotextconv.h"
#include "resources/tzmessageids.h"

namespace {
constexpr std::size_t kPivotUnits = 2000;

// The outcome of one conversion before it is reported.
struct Outcome {
    UErrorCode status = U_ZERO_ERROR;
    bool truncated = false;
    bool substituted = false;
    bool refused = false;
};
}  // namespace

struct CharConverterSet::State {
    struct Entry {
        std::int32_t mib;
        std::string name;
        UConverter* converter;
        bool keepsAscii;
    };
    CharConverterSet* owner = nullptr;
    std::vector<Entry> byMib;
    std::vector<Entry> byName;
    std::size_t lastMib = SIZE_MAX;  // index into byMib of the last MIB asked for
    std::size_t lastName = SIZE_MAX;
    bool substituted = false;
    bool refused = false;
    UConverterFromUCallback previousFrom = nullptr;
    const void* previousFromContext = nullptr;
    UConverterToUCallback previousTo = nullptr;
    const void* previousToContext = nullptr;

    ~State()
    {
        for (Entry& e : byMib)
            ucnv_close(e.converter);
        for (Entry& e : byName)
            ucnv_close(e.converter);
    }

    // Returns true when the previous callback is to run (it substitutes).
    bool decide(UConverterCallbackReason reason)
    {
        if (reason > UCNV_IRREGULAR)
            return true;
        int policy = owner->policy();
        if (policy == CharConverterSet::kFail) {
            refused = true;
            return false;
        }
        if (policy != CharConverterSet::kSubstituteSilently)
            substituted = true;
        return true;
    }
};

struct CharConverterSet::Side {
    UConverter* converter = nullptr;
    bool keepsAscii = false;
};

namespace {
using State = CharConverterSet::State;

void U_CALLCONV fromUnicodeCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                                    int32_t length, UChar32 codePoint, UConverterCallbackReason reason,
                                    UErrorCode* status)
{
    auto* state = static_cast<State*>(const_cast<void*>(context));
    if (state->decide(reason) && state->previousFrom)
        state->previousFrom(state->previousFromContext, args, units, length, codePoint, reason, status);
}

void U_CALLCONV toUnicodeCallback(const void* context, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
                                  UConverterCallbackReason reason, UErrorCode* status)
{
    auto* state = static_cast<State*>(const_cast<void*>(context));
    if (state->decide(reason) && state->previousTo)
        state->previousTo(state->previousToContext, args, bytes, length, reason, status);
}

std::size_t utf8CharStart(const char* text, std::size_t cut)
{
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return cut;
}
}  // namespace

// ---- Converter management

CharConverterSet::CharConverterSet() noexcept = default;
CharConverterSet::~CharConverterSet() = default;

int CharConverterSet::initCaches(std::size_t capacity) noexcept
{
    try {
        if (!state_) {
            state_ = std::make_unique<State>();
            state_->owner = this;
        }
        state_->byMib.reserve(capacity);
        state_->byName.reserve(capacity);
        return 0;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}

void CharConverterSet::setFallback(bool on) noexcept
{
    fallback_ = on;
    if (!state_)
        return;
    for (auto* cache : {&state_->byMib, &state_->byName})
        for (State::Entry& e : *cache)
            ucnv_setFallback(e.converter, on);
}

int CharConverterSet::open(std::int32_t mib, std::string_view name, bool byMib, UConverter** converter) noexcept
{
    *converter = nullptr;
    if (!state_ && initCaches(0))
        return 1;
    State& s = *state_;
    std::vector<State::Entry>& cache = byMib ? s.byMib : s.byName;
    std::size_t& last = byMib ? s.lastMib : s.lastName;
    auto same = [&](const State::Entry& e) { return byMib ? e.mib == mib : e.name == name; };
    if (last < cache.size() && same(cache[last])) {
        *converter = cache[last].converter;
        return 0;
    }
    for (std::size_t i = 0; i < cache.size(); ++i) {
        if (same(cache[i])) {
            last = i;
            *converter = cache[i].converter;
            return 0;
        }
    }
    try {
        std::string nameCopy = byMib ? std::string(converterNameOrAnsi(mib)) : std::string(name);
        UConverter* opened = openNamedConverter(nameCopy.c_str(), mib, !byMib);
        if (!opened)
            return 1;
        bool ascii = converterKeepsAscii(opened);
        UErrorCode status = U_ZERO_ERROR;
        UConverterFromUCallback oldFrom = nullptr;
        UConverterToUCallback oldTo = nullptr;
        const void* oldFromContext = nullptr;
        const void* oldToContext = nullptr;
        ucnv_setFromUCallBack(opened, fromUnicodeCallback, &s, &oldFrom, &oldFromContext, &status);
        ucnv_setToUCallBack(opened, toUnicodeCallback, &s, &oldTo, &oldToContext, &status);
        if (U_FAILURE(status)) {
            ucnv_close(opened);
            postConversionDiagnostic(kMsgConversionFailed, kKindGeneralError, false)
                ->appendText(" Unable to set callback");
            return 1;
        }
        // Every converter starts with ICU's substituting callbacks, which the set's chain to.
        s.previousFrom = oldFrom;
        s.previousFromContext = oldFromContext;
        s.previousTo = oldTo;
        s.previousToContext = oldToContext;
        if (fallback_)
            ucnv_setFallback(opened, true);
        try {
            cache.push_back(State::Entry{mib, byMib ? std::string() : std::move(nameCopy), opened, ascii});
        } catch (const std::bad_alloc&) {
            ucnv_close(opened);
            throw;
        }
        last = cache.size() - 1;
        *converter = opened;
        return 0;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}

int CharConverterSet::converterByMib(std::int32_t mib, UConverter** converter) noexcept
{
    return open(mib, {}, true, converter);
}

int CharConverterSet::converterByName(std::string_view name, UConverter** converter) noexcept
{
    return open(0, name, false, converter);
}

int CharConverterSet::maxCharSize(std::int32_t mib) noexcept
{
    UConverter* converter = nullptr;
    if (converterByMib(mib, &converter))
        return 0;
    return ucnv_getMaxCharSize(converter);
}

int CharConverterSet::keepsAscii(std::int32_t mib, bool& keeps) noexcept
{
    Side s;
    keeps = false;
    if (side(mib, s))
        return 1;
    keeps = s.keepsAscii;
    return 0;
}

int CharConverterSet::side(std::int32_t mib, Side& result) noexcept
{
    if (converterByMib(mib, &result.converter))
        return 1;
    result.keepsAscii = state_->byMib[state_->lastMib].keepsAscii;
    return 0;
}

int CharConverterSet::sides(std::int32_t fromMib, std::int32_t toMib, Side& from, Side& to) noexcept
{
    if (side(fromMib, from) || side(toMib, to))
        return 1;
    // A conversion through the pivot takes two converters; one is never made both of them.
    if (from.converter == to.converter) {
        if (converterByName(converterNameOrAnsi(toMib), &to.converter))
            return 1;
        to.keepsAscii = state_->byName[state_->lastName].keepsAscii;
    }
    return 0;
}

int CharConverterSet::utf16Side(bool swapped, Side& result) noexcept
{
    bool big = (std::endian::native == std::endian::big) != swapped;
    if (converterByName(big ? "UTF-16BE" : "UTF-16LE", &result.converter))
        return 1;
    result.keepsAscii = false;
    return 0;
}

// ---- The conversion engine

namespace {
// The rest of the text one character at a time: what fits is written from `at` on, and
// `needed` grows by the output of every character, also of those that no longer fit.
UErrorCode convertByChar(UConverter* from, UConverter* to, const char* text, std::size_t length, std::size_t start,
                         char* out, std::size_t capacity, ZoConversionCounts& counts)
{
    ucnv_resetToUnicode(from);
    ucnv_resetFromUnicode(to);
    const char* source = text + start;
    const char* end = text + length;
    std::size_t at = start;
    counts.written = counts.consumed = counts.needed = start;
    bool fits = true;
    char bytes[64];
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        UChar units[2];
        int32_t unitCount = 0;
        bool last = source >= end;
        if (!last) {
            UChar32 c = ucnv_getNextUChar(from, &source, end, &status);
            if (status == U_INDEX_OUTOFBOUNDS_ERROR) {
                last = true;
                status = U_ZERO_ERROR;
            } else if (U_FAILURE(status)) {
                return status;
            } else {
                U16_APPEND_UNSAFE(units, unitCount, c);
            }
        }
        char* target = bytes;
        const UChar* unitsAt = units;
        ucnv_fromUnicode(to, &target, bytes + sizeof bytes, &unitsAt, units + unitCount, nullptr, last, &status);
        if (U_FAILURE(status))
            return status;
        auto produced = static_cast<std::size_t>(target - bytes);
        if (fits && produced <= capacity - at) {
            std::memcpy(out + at, bytes, produced);
            at += produced;
            if (!last)
                counts.consumed = static_cast<std::size_t>(source - text);
        } else if (produced > 0) {
            fits = false;
        }
        counts.needed += produced;
        if (last)
            break;
    }
    counts.written = at;
    if (fits)
        counts.consumed = length;
    return fits ? U_ZERO_ERROR : U_BUFFER_OVERFLOW_ERROR;
}
}  // namespace

int CharConverterSet::run(const Side& from, const Side& to, const char* text, std::size_t length, char* out,
                          std::size_t size, std::size_t terminator, bool alwaysTerminate,
                          ZoConversionCounts* counts) noexcept
{
    ZoConversionCounts local;
    ZoConversionCounts& c = counts ? *counts : local;
    c = ZoConversionCounts{};
    if (!out || size == 0 || (!text && length > 0) || (alwaysTerminate && size < terminator)) {
        lastResult_ = kConversionFailed;
        return postConversionResult(kConversionFailed);
    }
    const std::size_t capacity = alwaysTerminate ? size - terminator : size;
    State& s = *state_;
    s.substituted = false;
    s.refused = false;
    Outcome outcome;

    // ASCII is copied as long as both sides keep it as it is.
    std::size_t start = 0;
    if (from.keepsAscii && to.keepsAscii) {
        while (start < length && start < capacity && !(static_cast<unsigned char>(text[start]) & 0x80)) {
            out[start] = text[start];
            ++start;
        }
    }
    if (start == length) {
        c.written = c.consumed = c.needed = length;
    } else if (start == capacity && !(static_cast<unsigned char>(text[start]) & 0x80)) {
        outcome.status = convertByChar(from.converter, to.converter, text, length, start, out, capacity, c);
    } else {
        ucnv_resetToUnicode(from.converter);
        ucnv_resetFromUnicode(to.converter);
        UChar pivot[kPivotUnits];
        UChar* pivotSource = pivot;
        UChar* pivotTarget = pivot;
        char* target = out + start;
        const char* source = text + start;
        ucnv_convertEx(to.converter, from.converter, &target, out + capacity, &source, text + length, pivot,
                       &pivotSource, &pivotTarget, pivot + kPivotUnits, true, true, &outcome.status);
        if (outcome.status == U_BUFFER_OVERFLOW_ERROR) {
            // Again by characters: the output ends on a whole one and the full length is counted.
            s.substituted = false;
            outcome.status = convertByChar(from.converter, to.converter, text, length, start, out, capacity, c);
        } else {
            c.written = static_cast<std::size_t>(target - out);
            c.consumed = static_cast<std::size_t>(source - text);
            c.needed = c.written;
        }
    }
    outcome.truncated = outcome.status == U_BUFFER_OVERFLOW_ERROR;
    outcome.substituted = s.substituted;
    outcome.refused = s.refused;
    if (outcome.truncated)
        outcome.status = U_ZERO_ERROR;
    for (std::size_t i = 0; i < terminator && c.written + i < size; ++i)
        out[c.written + i] = '\0';

    if (outcome.refused || U_FAILURE(outcome.status)) {
        lastResult_ = outcome.refused ? kConversionFailed : icuErrorToResult(outcome.status);
        if (lastResult_ == kConversionDone || lastResult_ == kConversionSubstituted)
            lastResult_ = kConversionFailed;
        return postConversionResult(lastResult_);
    }
    lastResult_ = kConversionDone;
    if (outcome.substituted) {
        lastResult_ = kConversionSubstituted;
        postConversionResult(kConversionSubstituted);
    }
    if (outcome.truncated) {
        lastResult_ = kConversionTruncated;
        postConversionResult(kConversionTruncated);
    }
    return 0;
}

// ---- The conversions

int CharConverterSet::codePageToUtf8(std::int32_t mib, const char* text, std::size_t length, char* out,
                                     std::size_t size, ZoConversionCounts* counts) noexcept
{
    if (mib == kMibUtf8 && out && size > 0 && (text || length == 0)) {
        // Already UTF-8: copied, and cut before a character that does not fit whole.
        std::size_t n = length <= size ? length : utf8CharStart(text, size);
        if (n > 0)
            std::memmove(out, text, n);
        if (n < size)
            out[n] = '\0';
        if (counts)
            *counts = ZoConversionCounts{n, n, length};
        lastResult_ = n < length ? kConversionTruncated : kConversionDone;
        return postConversionResult(lastResult_);
    }
    return pages(mib, kMibUtf8, text, length, out, size, 1, false, counts);
}

int CharConverterSet::pages(std::int32_t fromMib, std::int32_t toMib, const char* text, std::size_t length, char* out,
                            std::size_t size, std::size_t terminator, bool alwaysTerminate,
                            ZoConversionCounts* counts) noexcept
{
    Side from, to;
    if (sides(fromMib, toMib, from, to)) {
        lastResult_ = kConversionFailed;
        return 1;
    }
    return run(from, to, text, length, out, size, terminator, alwaysTerminate, counts);
}

// UTF-8 and UTF-16 in machine order through ICU's string functions, which are several times
// faster than a converter: only for valid text that fits whole, so that a cut, a substitution
// and the policy stay the converter's. True when the conversion is done.
bool CharConverterSet::quickUtf8(const char* text, std::size_t length, char* out, std::size_t size, bool toUtf16,
                                 bool alwaysTerminate, ZoConversionCounts* counts) noexcept
{
    constexpr std::size_t kLimit = INT32_MAX / 4;
    if (!out || size == 0 || (!text && length > 0) || length > kLimit || size > kLimit)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = 0;
    const std::size_t terminator = toUtf16 ? 2 : 1;
    std::size_t room = 0;
    if (toUtf16) {
        room = size / 2;
        u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out), static_cast<int32_t>(room), &written, text,
                             static_cast<int32_t>(length), U_SENTINEL, nullptr, &status);
    } else {
        room = size;
        u_strToUTF8WithSub(out, static_cast<int32_t>(room), &written, reinterpret_cast<const UChar*>(text),
                           static_cast<int32_t>(length / 2), U_SENTINEL, nullptr, &status);
    }
    const auto n = static_cast<std::size_t>(written);
    if (U_FAILURE(status) || n > room || (alwaysTerminate && n == room))
        return false;
    const std::size_t end = toUtf16 ? 2 * n : n;  // bytes
    for (std::size_t i = 0; i < terminator && end + i < size; ++i)
        out[end + i] = '\0';
    if (counts) {
        counts->written = counts->needed = end;
        counts->consumed = length;
    }
    lastResult_ = kConversionDone;
    return true;
}

int CharConverterSet::fromUtf16(std::int32_t mib, const char16_t* text, std::size_t units, bool swapped, char* out,
                                std::size_t size, bool alwaysTerminate, ZoConversionCounts* counts) noexcept
{
    if (mib == kMibUtf8 && !swapped &&
        quickUtf8(reinterpret_cast<const char*>(text), units * 2, out, size, false, alwaysTerminate, counts)) {
        if (counts)
            counts->consumed /= 2;
        return 0;
    }
    Side from, to;
    if (utf16Side(swapped, from) || side(mib, to)) {
        lastResult_ = kConversionFailed;
        return 1;
    }
    int rc = run(from, to, reinterpret_cast<const char*>(text), units * 2, out, size, 1, alwaysTerminate, counts);
    if (counts)
        counts->consumed /= 2;
    return rc;
}

int CharConverterSet::intoUtf16(std::int32_t mib, const char* text, std::size_t length, char16_t* out,
                                std::size_t units, bool swapped, bool alwaysTerminate,
                                ZoConversionCounts* counts) noexcept
{
    if (mib == kMibUtf8 && !swapped &&
        quickUtf8(text, length, reinterpret_cast<char*>(out), units * 2, true, alwaysTerminate, counts)) {
        if (counts) {
            counts->written /= 2;
            counts->needed /= 2;
        }
        return 0;
    }
    Side from, to;
    if (side(mib, from) || utf16Side(swapped, to)) {
        lastResult_ = kConversionFailed;
        return 1;
    }
    int rc = run(from, to, text, length, reinterpret_cast<char*>(out), units * 2, 2, alwaysTerminate, counts);
    if (counts) {
        counts->written /= 2;
        counts->needed /= 2;
    }
    return rc;
}

int CharConverterSet::codePageToUtf8ByChar(std::int32_t mib, const char* text, std::size_t length, char* out,
                                           std::size_t size, ZoConversionCounts* counts) noexcept
{
    return pages(mib, kMibUtf8, text, length, out, size, 1, true, counts);
}

int CharConverterSet::codePageToCodePage(std::int32_t fromMib, std::int32_t toMib, const char* text, std::size_t length,
                                         char* out, std::size_t size, ZoConversionCounts* counts) noexcept
{
    return pages(fromMib, toMib, text, length, out, size, 2, false, counts);
}

int CharConverterSet::utf8ToCodePage(std::int32_t mib, const char* text, std::size_t length, char* out,
                                     std::size_t size, ZoConversionCounts* counts) noexcept
{
    return pages(kMibUtf8, mib, text, length, out, size, 1, false, counts);
}

int CharConverterSet::utf8ToCodePageByChar(std::int32_t mib, const char* text, std::size_t length, char* out,
                                           std::size_t size, ZoConversionCounts* counts) noexcept
{
    return pages(kMibUtf8, mib, text, length, out, size, 1, true, counts);
}

int CharConverterSet::utf16ToCodePage(std::int32_t mib, const char16_t* text, std::size_t units, bool swapped,
                                      char* out, std::size_t size, ZoConversionCounts* counts) noexcept
{
    return fromUtf16(mib, text, units, swapped, out, size, false, counts);
}

int CharConverterSet::utf16ToCodePageString(std::int32_t mib, const char16_t* text, std::size_t units, bool swapped,
                                            char* out, std::size_t size, ZoConversionCounts* counts) noexcept
{
    return fromUtf16(mib, text, units, swapped, out, size, true, counts);
}

int CharConverterSet::codePageToUtf16(std::int32_t mib, const char* text, std::size_t length, char16_t* out,
                                      std::size_t units, bool swapped, ZoConversionCounts* counts) noexcept
{
    return intoUtf16(mib, text, length, out, units, swapped, false, counts);
}

int CharConverterSet::codePageToUtf16String(std::int32_t mib, const char* text, std::size_t length, char16_t* out,
                                            std::size_t units, bool swapped, ZoConversionCounts* counts) noexcept
{
    return intoUtf16(mib, text, length, out, units, swapped, true, counts);
}

int CharConverterSet::toUtf16(std::int32_t mib, std::string_view text, std::u16string& out) noexcept
{
    try {
        out.assign(text.size() * 2 + 1, u'\0');
        ZoConversionCounts counts;
        int rc = intoUtf16(mib, text.data(), text.size(), out.data(), out.size(), false, true, &counts);
        out.resize(rc == 0 ? counts.written : 0);
        return rc;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}
