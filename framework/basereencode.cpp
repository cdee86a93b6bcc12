// framework/basereencode.cpp
//
// The re-encoders and the connection's operations over them. Each call resolves both sides to a
// form (UTF-16, or narrow text of one MIB): equal forms are copied, the rest is converted by the
// converter set. The leading ASCII of a text is widened or narrowed here when the code page keeps
// ASCII, so text that is all ASCII never reaches ICU; the converter takes over at the first other
// byte or unit. Output of reencodeTextOut always ends on a whole character and is terminated;
// the length it reports is that of the whole text, so the caller can size a second call.
#include "framework/basereencode.h"

#include <algorithm>
#include <cstring>

#include "foundation/ucnvconv.h"
#include "foundation/ucnvmib.h"
#include "foundation/zoerror.h"
#include "foundation/zoerrorkind.h"
#include "foundation/zotext.h"
#include "framework/baseattr.h"
#include "framework/baseconn.h"
#include "framework/baseoptions.h"
#include "framework/basestmt.h"
#include "framework/baseerr.h"
#include "framework/basewide.h"
#include "resources/tzmessageids.h"

namespace {
// One side of a conversion: UTF-16, or narrow text of a code page (stepped by `mode` when copied).
struct Form {
    std::int32_t mib = kMibUtf8;
    ZoTextEncoding mode = ZoTextEncoding::Utf8;
    bool wide = false;

    bool sameAs(const Form& other) const { return wide == other.wide && (wide || mib == other.mib); }
};

// Fills the side in place: a Form returned by value costs a stall on every call of the hot path.
inline void setForm(Form& form, ZoTextEncoding encoding, const AppEncoding& record, std::int32_t codePage)
{
    form.wide = encoding == ZoTextEncoding::Utf16;
    if (form.wide) {
        form.mib = 0;
        form.mode = ZoTextEncoding::Utf16;
    } else if (encoding == ZoTextEncoding::Utf8 || codePage == kMibUtf8) {
        form.mib = kMibUtf8;
        form.mode = ZoTextEncoding::Utf8;
    } else {
        // The application's code page: narrow text of it is stepped as the connection's own
        // narrow text is, whose mode names the same code page.
        const ZoTextEncoding internal = record.internal;
        const bool internalIsCodePage = internal != ZoTextEncoding::Utf8 && internal != ZoTextEncoding::Utf16;
        form.mib = codePage;
        form.mode = internalIsCodePage ? internal : ZoTextEncoding::Ansi;
    }
}

char16_t unitAt(const unsigned char* bytes, std::size_t index, bool swap)
{
    char16_t unit = 0;
    std::memcpy(&unit, bytes + 2 * index, sizeof unit);
    return swap ? static_cast<char16_t>((unit >> 8) | (unit << 8)) : unit;
}

void putUnit(unsigned char* bytes, std::size_t index, char16_t unit, bool swap)
{
    if (swap)
        unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
    std::memcpy(bytes + 2 * index, &unit, sizeof unit);
}

std::size_t measuredUnits(const unsigned char* bytes)
{
    std::size_t n = 0;
    while (unitAt(bytes, n, false) != 0)
        ++n;
    return n;
}

// The units of a UTF-16 text that fit into `room` units, not ending on the first half of a pair.
std::size_t fittingUnits(const unsigned char* bytes, std::size_t units, std::size_t room, bool swap)
{
    std::size_t n = std::min(units, room);
    if (n < units && n > 0) {
        const char16_t last = unitAt(bytes, n - 1, swap);
        if (last >= 0xD800 && last <= 0xDBFF)
            --n;
    }
    return n;
}

// The leading bytes below 0x80 of narrow text, made UTF-16 units; returns how many there were.
std::size_t widenAscii(unsigned char* out, const unsigned char* in, std::size_t limit, bool swap)
{
    std::size_t n = 0;
    for (std::uint64_t word = 0; n + 8 <= limit; n += 8) {
        std::memcpy(&word, in + n, sizeof word);
        if (word & 0x8080808080808080u)
            break;
    }
    while (n < limit && in[n] < 0x80)
        ++n;
    for (std::size_t i = 0; i < n; ++i) {
        const auto unit = static_cast<char16_t>(swap ? in[i] << 8 : in[i]);
        std::memcpy(out + 2 * i, &unit, sizeof unit);
    }
    return n;
}

// The leading UTF-16 units below 0x80, made bytes; returns how many there were.
std::size_t narrowAscii(unsigned char* out, const unsigned char* in, std::size_t limit, bool swap)
{
    const std::size_t low = swap ? 1 : 0;
    std::size_t n = 0;
    while (n < limit && in[2 * n + (1 - low)] == 0 && in[2 * n + low] < 0x80) {
        out[n] = in[2 * n + low];
        ++n;
    }
    return n;
}

// Zero bytes of the terminator, as far as the buffer goes.
void terminate(unsigned char* out, std::size_t capacity, std::size_t at, std::size_t width)
{
    for (std::size_t i = 0; out && i < width && at + i < capacity; ++i)
        out[at + i] = 0;
}

class Reencoder {
public:
    Reencoder(const ReencodeSides& sides, ReencodeBuffer& out, CharConverterSet& converter, std::int32_t codePage,
              bool forOutput)
        : sides_(sides), out_(out), converter_(converter), codePage_(codePage), forOutput_(forOutput)
    {
    }

    int run(const void* text, SQLLEN length, std::size_t sourceOffset)
    {
        out_.length = 0;
        out_.cut = false;
        if (!text)
            return 0;
        const AppEncoding& e = sides_.encoding;
        const ZoTextEncoding from =
            sides_.toInternal ? (sides_.sourceWide ? e.application : ZoTextEncoding::Ansi) : e.internal;
        const ZoTextEncoding to =
            sides_.toInternal ? e.internal : (sides_.targetWide ? e.application : ZoTextEncoding::Ansi);
        setForm(from_, from, e, codePage_);
        setForm(to_, to, e, codePage_);
        // Text becomes UTF-16 only where one of the kinds says it is wide.
        if ((!from_.wide && to_.wide && sides_.sourceWide && !sides_.targetWide) ||
            (from_.wide && !to_.wide && !sides_.sourceWide && sides_.targetWide)) {
            postError(kKindConversionUnsupported);
            return 1;
        }

        source_ = static_cast<const unsigned char*>(text);
        std::size_t bytes = 0;
        if (length == SQL_NTS)
            bytes = from_.wide ? 2 * measuredUnits(source_) : std::strlen(static_cast<const char*>(text));
        else if (length > 0)
            bytes = static_cast<std::size_t>(length);
        sourceOffset = std::min(sourceOffset, bytes);
        source_ += sourceOffset;
        bytes -= sourceOffset;
        amount_ = from_.wide ? bytes / 2 : bytes;
        width_ = to_.wide ? 2 : 1;

        if (!out_.data && !forOutput_ && allocate() != 0)
            return 1;
        target_ = static_cast<unsigned char*>(out_.data);
        if (amount_ == 0) {
            terminate(target_, out_.capacity, 0, width_);
            return 0;
        }
        if (from_.sameAs(to_))
            return copy();
        return convert();
    }

private:
    static std::size_t unitSize(const Form& form) { return form.wide ? 2 : 1; }

    // Room for the whole text: the widest character of the target for every source unit.
    int allocate()
    {
        std::size_t perUnit = 1;
        if (to_.wide) {
            perUnit = 2;
        } else if (!from_.sameAs(to_)) {
            const int widest = converter_.maxCharSize(to_.mib);
            if (widest <= 0)
                return 1;
            perUnit = static_cast<std::size_t>(widest);
        }
        const std::size_t size = (amount_ + 1) * perUnit + width_;
        out_.owned = allocBlockOrReport<char>(size);
        if (!out_.owned)
            return 1;
        out_.data = out_.owned.get();
        out_.capacity = size;
        allocated_ = true;
        return 0;
    }

    void setLength(std::size_t written, std::size_t needed)
    {
        const std::size_t n = forOutput_ ? needed : written;
        out_.length = to_.wide && !sides_.countUnits ? 2 * n : n;
        out_.cut = written < needed;
    }

    // Equal forms: the text as it is, less its trailing zero units or bytes.
    int copy()
    {
        std::size_t n = amount_;
        if (from_.wide) {
            while (n > 0 && unitAt(source_, n - 1, false) == 0)
                --n;
        } else {
            while (n > 0 && source_[n - 1] == 0)
                --n;
        }
        const std::size_t shift = from_.wide ? 1 : 0;  // no division on the hot path
        const std::size_t room = out_.capacity >= width_ ? (out_.capacity - width_) >> shift : 0;
        std::size_t fit = n;
        if (n > room) {
            fit = from_.wide
                ? fittingUnits(source_, n, room, sides_.swap)
                : completeLength(std::string_view(reinterpret_cast<const char*>(source_), room), from_.mode);
        }
        if (target_) {
            if (from_.wide && sides_.swap) {
                for (std::size_t i = 0; i < fit; ++i)
                    putUnit(target_, i, unitAt(source_, i, true), false);
            } else if (fit > 0) {
                std::memmove(target_, source_, fit << shift);
            }
            terminate(target_, out_.capacity, fit << shift, width_);
        }
        setLength(fit, n);
        if (out_.cut && target_)
            postWarningMessage(kKindTruncated, kMsgTextTruncated);
        return 0;
    }

    int convert()
    {
        bool ascii = true;
        const std::int32_t narrowMib = from_.wide ? to_.mib : from_.mib;
        if (from_.wide != to_.wide && narrowMib != kMibUtf8 && converter_.keepsAscii(narrowMib, ascii) != 0)
            return 1;
        // An output with no room for its terminator still learns the whole length, from a
        // conversion into scratch space.
        unsigned char scratch[4] = {};
        unsigned char* target = target_;
        std::size_t capacity = out_.capacity;
        const bool tooSmall = !target || capacity < width_;
        if (tooSmall) {
            target = scratch;
            capacity = width_;
        }
        const std::size_t outUnits = to_.wide ? capacity >> 1 : capacity;
        // Leading ASCII, while it leaves room for the terminator.
        std::size_t lead = 0;
        if (ascii && from_.wide != to_.wide) {
            const std::size_t limit = std::min(amount_, outUnits - 1);
            lead = from_.wide ? narrowAscii(target, source_, limit, sides_.swap)
                              : widenAscii(target, source_, limit, sides_.swap);
            if (lead == amount_) {
                terminate(target, capacity, lead * unitSize(to_), width_);
                setLength(lead, lead);
                return 0;
            }
        }
        ZoConversionCounts counts;
        const int rc = convertRest(lead, target, capacity, counts);
        if (tooSmall && target_)
            terminate(target_, out_.capacity, 0, width_);
        if (rc != 0)
            return 1;
        // Asking for the length alone cuts nothing.
        if (!target_ && counts.needed > 0)
            discardTruncationWarning();
        const std::size_t written = tooSmall ? 0 : lead + counts.written;
        setLength(written, lead + counts.needed);
        if (out_.cut && allocated_) {
            // The buffer was sized for the widest characters: a cut here is a fault, never a warning.
            discardTruncationWarning();
            postError(kKindGeneralError);
            return 1;
        }
        return 0;
    }

    // The text from unit `lead` on through the converter, into the target from unit `lead` on.
    int convertRest(std::size_t lead, unsigned char* target, std::size_t capacity, ZoConversionCounts& counts)
    {
        const bool terminated = forOutput_;
        const bool swap = sides_.swap;
        if (from_.wide) {
            const auto* units = reinterpret_cast<const char16_t*>(source_ + 2 * lead);
            char* out = reinterpret_cast<char*>(target + lead);
            const std::size_t size = capacity - lead;
            return terminated
                ? converter_.utf16ToCodePageString(to_.mib, units, amount_ - lead, swap, out, size, &counts)
                : converter_.utf16ToCodePage(to_.mib, units, amount_ - lead, swap, out, size, &counts);
        }
        const char* text = reinterpret_cast<const char*>(source_ + lead);
        const std::size_t length = amount_ - lead;
        if (to_.wide) {
            auto* out = reinterpret_cast<char16_t*>(target + 2 * lead);
            const std::size_t units = capacity / 2 - lead;
            return terminated ? converter_.codePageToUtf16String(from_.mib, text, length, out, units, swap, &counts)
                              : converter_.codePageToUtf16(from_.mib, text, length, out, units, swap, &counts);
        }
        char* out = reinterpret_cast<char*>(target);
        if (from_.mib == kMibUtf8)
            return terminated ? converter_.utf8ToCodePageByChar(to_.mib, text, length, out, capacity, &counts)
                              : converter_.utf8ToCodePage(to_.mib, text, length, out, capacity, &counts);
        if (to_.mib == kMibUtf8)
            return terminated ? converter_.codePageToUtf8ByChar(from_.mib, text, length, out, capacity, &counts)
                              : converter_.codePageToUtf8(from_.mib, text, length, out, capacity, &counts);
        // Two code pages other than UTF-8: the converter keeps room for a terminator of two bytes.
        return converter_.codePageToCodePage(from_.mib, to_.mib, text, length, out, capacity, &counts);
    }

    const ReencodeSides& sides_;
    ReencodeBuffer& out_;
    CharConverterSet& converter_;
    std::int32_t codePage_;
    bool forOutput_;
    bool allocated_ = false;
    Form from_;
    Form to_;
    const unsigned char* source_ = nullptr;
    unsigned char* target_ = nullptr;
    std::size_t amount_ = 0;  // source units (UTF-16) or bytes
    std::size_t width_ = 1;  // the target's terminator
};
}  // namespace

int reencodeText(const ReencodeSides& sides, const void* text, SQLLEN length, std::size_t sourceOffset,
                 ReencodeBuffer& out, CharConverterSet& converter, std::int32_t codePage) noexcept
{
    return Reencoder(sides, out, converter, codePage, false).run(text, length, sourceOffset);
}

int reencodeTextOut(const ReencodeSides& sides, const void* text, SQLLEN length, ReencodeBuffer& out,
                    CharConverterSet& converter, std::int32_t codePage) noexcept
{
    return Reencoder(sides, out, converter, codePage, true).run(text, length, 0);
}

// ---- The connection's operations

void BaseConnection::getAppEncoding(AppEncoding& record) const
{
    record.internal = narrowEncoding_;
    // SQLWCHAR is UTF-16 here: the application's wide text is UTF-8 only when it asked for that.
    record.application = attributes_.unicodeForm == ZoTextEncoding::Utf8 ? ZoTextEncoding::Utf8 : ZoTextEncoding::Utf16;
    record.nested = false;
}

int BaseConnection::reencodeText(const ReencodeSides& sides, const void* text, SQLLEN length, std::size_t sourceOffset,
                                 ReencodeBuffer& out)
{
    CharConverterSet* set = converter();
    if (!set)
        return 1;
    return ::reencodeText(sides, text, length, sourceOffset, out, *set, options_.applicationCodePage);
}

int BaseConnection::reencodeTextOut(const ReencodeSides& sides, const void* text, SQLLEN length, ReencodeBuffer& out)
{
    CharConverterSet* set = converter();
    if (!set)
        return 1;
    return ::reencodeTextOut(sides, text, length, out, *set, options_.applicationCodePage);
}

// ---- The statement's operations

CharConverterSet* BaseStatement::converter()
{
    if (converter_)
        return converter_.get();
    std::unique_ptr<CharConverterSet> set = makeOrReport<CharConverterSet>();
    if (!set)
        return nullptr;
    const BaseConnection& c = connection();
    set->setPolicy(c.options().conversionErrorMode);
    set->setFallback((c.flags2() & kConn2FallbackMapping) != 0);
    converter_ = std::move(set);
    return converter_.get();
}

int BaseStatement::reencodeText(const ReencodeSides& sides, const void* text, SQLLEN length, std::size_t sourceOffset,
                                ReencodeBuffer& out)
{
    CharConverterSet* set = converter();
    if (!set)
        return 1;
    return ::reencodeText(sides, text, length, sourceOffset, out, *set, connection().options().applicationCodePage);
}

int BaseStatement::reencodeTextOut(const ReencodeSides& sides, const void* text, SQLLEN length, ReencodeBuffer& out)
{
    CharConverterSet* set = converter();
    if (!set)
        return 1;
    return ::reencodeTextOut(sides, text, length, out, *set, connection().options().applicationCodePage);
}
