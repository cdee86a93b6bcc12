// foundation/zostring.cpp
//
// ZoSubString, ZoString and ZoParamString. A ZoString's buffer comes from the nothrow wrappers of
// foundation/zomemory.h, so a failed growth reports out of memory and leaves the string as it
// was. Text handed to an operation may lie in the string's own buffer: it is located before the
// buffer moves and read again from its new place.
#include "foundation/zostring.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/zoerror.h"
#include "foundation/zomarkers.h"
#include "foundation/zomemory.h"
#include "foundation/zonumber.h"
#include "foundation/zotext.h"
#include "foundation/zotextconv.h"
#include "resources/tzmessageids.h"

namespace {
// The offset of `text` inside [buffer, buffer + size), or npos when it lies elsewhere.
std::size_t offsetInside(const char* buffer, std::size_t size, const char* text)
{
    // std::less orders pointers into different objects consistently, which the built-in comparison
    // does not promise.
    std::less<const char*> before;
    if (!buffer || !text || before(text, buffer) || !before(text, buffer + size))
        return std::string_view::npos;
    return static_cast<std::size_t>(text - buffer);
}
}  // namespace

// ---- ZoSubString

std::size_t ZoSubString::findChar(char byte, std::size_t from) const
{
    // The free function's "not found" value becomes the length here and in findText, so callers
    // can loop while the result is below length_.
    const std::size_t at = ::findChar(view(), byte, mode_, from);
    return at == kZoNotFound ? length_ : at;
}

std::size_t ZoSubString::findText(std::string_view pattern, std::size_t from) const
{
    const std::size_t at = ::findText(view(), pattern, mode_, from);
    return at == kZoNotFound ? length_ : at;
}

std::size_t ZoSubString::countChar(char byte) const
{
    const std::string_view text = view();
    std::size_t count = 0;
    // Steps by whole characters, so a trail byte that happens to equal the byte is not counted.
    // Counting ends at the first NUL even when the text goes on.
    for (std::size_t i = 0; i < text.size() && text[i] != '\0'; i = nextCharOffset(text, i, mode_))
        count += text[i] == byte;
    return count;
}

// Adds up the upper-case forms of at most the first five bytes, so spellings that differ only in
// case get the same sum: "select" and "SELECT" both give 364. Later bytes do not count, so
// "SELECTED" gives 364 too; equality must be decided by compare.
std::uint32_t ZoSubString::hash() const
{
    const unsigned char* upper = byteClasses(mode_).upper;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(length_, 5); ++i)
        sum += upper[static_cast<unsigned char>(text_[i])];
    return sum;
}

int ZoSubString::compareNoCase(std::string_view text) const { return ::compareNoCase(view(), text, mode_); }

int ZoSubString::compare(const ZoObject& other) const
{
    // The cast is unchecked: other must be a ZoSubString or derive from it.
    return ::compareNoCase(view(), static_cast<const ZoSubString&>(other).view(), mode_);
}

// ---- ZoString

ZoString::~ZoString() { clear(); }

// Frees the buffer only when the string owns it; a wrapped one is merely let go. Ownership goes
// back to true so that the empty string can allocate again, and the encoding mode stays.
void ZoString::clear() noexcept
{
    if (owns_)
        freeMemory(data());
    text_ = nullptr;
    length_ = capacity_ = 0;
    owns_ = true;
}

void ZoString::terminate() noexcept
{
    // A wrapped buffer may be filled to its last byte, and then there is no room for a terminator.
    if (length_ < capacity_)
        data()[length_] = '\0';
}

int ZoString::assign(std::string_view text, ZoTextEncoding mode) noexcept
{
    // The copy is made before clear, so the text may lie in the string's own buffer and a failure
    // leaves the old content.
    char* buffer = duplicateCountedText(text.data(), text.size());
    if (!buffer)
        return 1;
    clear();
    text_ = buffer;
    length_ = text.size();
    capacity_ = length_ + 1;
    mode_ = mode;
    return 0;
}

int ZoString::allocate(std::size_t size, ZoTextEncoding mode) noexcept
{
    // With SIZE_MAX, size + 1 would wrap to 0. That case reaches no allocator, so it is reported
    // separately below.
    char* buffer = size < SIZE_MAX ? static_cast<char*>(allocOrReport(size + 1)) : nullptr;
    if (!buffer) {
        if (size == SIZE_MAX)
            reportOutOfMemory();
        return 1;
    }
    clear();
    buffer[0] = '\0';
    text_ = buffer;
    capacity_ = size + 1;
    mode_ = mode;
    return 0;
}

// The buffer stays the caller's and must outlive its use here. The length is cut to the capacity,
// and a null buffer gives an empty string that cannot grow.
void ZoString::wrap(char* buffer, std::size_t length, std::size_t capacity, ZoTextEncoding mode) noexcept
{
    clear();
    text_ = buffer;
    // These assignments must follow clear, which resets the capacity and the ownership.
    capacity_ = buffer ? capacity : 0;
    length_ = std::min(length, capacity_);
    owns_ = false;
    mode_ = mode;
}

// n counts all bytes of the buffer, the terminator's included. The buffer is never made smaller.
int ZoString::reserve(std::size_t n) noexcept
{
    if (n <= capacity_)
        return 0;
    if (!owns_) {
        raiseError(kMsgBufferNotOwned);
        return 1;
    }
    // The reallocation works on a local pointer, so after a failure text_ and capacity_ still
    // describe the old buffer.
    void* block = data();
    if (reallocOrReport(&block, n))
        return 1;
    text_ = static_cast<char*>(block);
    capacity_ = n;
    return 0;
}

int ZoString::grow(std::size_t needed) noexcept
{
    if (needed <= capacity_)
        return 0;
    // Growing by half again keeps a run of appends linear.
    const std::size_t ample = capacity_ + capacity_ / 2;
    // With a capacity of 16, a need of 17 gives 24 and a need of 40 gives exactly 40. The
    // comparison with capacity_ rejects a sum that wrapped around. A wrapped buffer asks for the
    // bare need, which reserve then refuses.
    return reserve(owns_ && ample > needed && ample > capacity_ ? ample : needed);
}

int ZoString::growBy(std::size_t extra) noexcept
{
    // Written as a subtraction because length_ + extra + 1 could itself overflow; the 1 is for the
    // terminator.
    if (extra > SIZE_MAX - length_ - 1) {
        reportOutOfMemory();
        return 1;
    }
    return grow(length_ + extra + 1);
}

// Takes over the buffer on every path: it is either kept as the string's own or freed here, so
// callers must not free it, even after a failure.
int ZoString::adopt(char* buffer, std::size_t length, std::size_t capacity) noexcept
{
    if (owns_) {
        freeMemory(data());
        text_ = buffer;
        length_ = length;
        capacity_ = capacity;
        return 0;
    }
    // A foreign buffer keeps its place: the new text is copied into it when it fits.
    const bool fits = length <= capacity_;
    if (fits) {
        std::memcpy(data(), buffer, length);
        length_ = length;
        terminate();
    } else {
        raiseError(kMsgBufferNotOwned);
    }
    freeMemory(buffer);
    return fits ? 0 : 1;
}

// Writes no bytes besides the terminator: when the length is raised, the caller must have filled
// the new part through the buffer.
void ZoString::setLength(std::size_t n) noexcept
{
    length_ = std::min(n, capacity_);
    terminate();
}

int ZoString::appendChar(char byte) noexcept
{
    if (growBy(1))
        return 1;
    data()[length_++] = byte;
    terminate();
    return 0;
}

int ZoString::append(std::string_view text) noexcept
{
    // Must be taken before growBy, which can free the old buffer and leave text.data() dangling.
    const std::size_t inside = offsetInside(text_, capacity_, text.data());
    if (growBy(text.size()))
        return 1;
    const char* source = inside == std::string_view::npos ? text.data() : text_ + inside;
    if (!text.empty())
        std::memmove(data() + length_, source, text.size());
    length_ += text.size();
    terminate();
    return 0;
}

int ZoString::appendUnsigned(std::uint32_t value) noexcept
{
    char digits[kDecimalBufferSize];
    const std::size_t n = uint32ToDecimal(digits, value);
    return append(std::string_view(digits, n));
}

int ZoString::appendQuoted(std::string_view text, char quote) noexcept
{
    const std::size_t inside = offsetInside(text_, capacity_, text.data());
    // The size is measured while text is still valid; after the growth the view is rebuilt from
    // its offset.
    const std::size_t size = quotedSize(text, mode_, quote);
    if (growBy(size))
        return 1;
    if (inside != std::string_view::npos)
        text = std::string_view(text_ + inside, text.size());
    length_ += quoteInto(data() + length_, text, mode_, quote);
    terminate();
    return 0;
}

int ZoString::replace(std::size_t pos, std::size_t oldLength, std::string_view text) noexcept
{
    // Text from the own buffer would be overwritten by the tail move below, so it is copied first.
    // The copy lies outside the buffer, so the call repeats only once.
    if (offsetInside(text_, capacity_, text.data()) != std::string_view::npos) {
        const ZoBlock<char> copy(duplicateCountedText(text.data(), text.size()));
        if (!copy)
            return 1;
        return replace(pos, oldLength, std::string_view(copy.get(), text.size()));
    }
    // A position past the end becomes the end, and the replaced length stops at the end of the
    // text.
    pos = std::min(pos, length_);
    oldLength = std::min(oldLength, length_ - pos);
    const std::size_t newLength = text.size();
    if (newLength > oldLength && growBy(newLength - oldLength))
        return 1;
    // The tail moves before the new text is written, which could otherwise cover it. Replacing 2
    // bytes at position 2 of "abcdef" by "XYZ" moves "ef" from 4 to 5 and gives "abXYZef".
    if (const std::size_t tail = length_ - pos - oldLength)
        std::memmove(data() + pos + newLength, text_ + pos + oldLength, tail);
    if (newLength)
        std::memcpy(data() + pos, text.data(), newLength);
    length_ = length_ - oldLength + newLength;
    terminate();
    return 0;
}

int ZoString::replace(const ZoSubString& part, std::string_view text) noexcept
{
    // The extra byte lets an empty part at the very end be found. A part that lies elsewhere makes
    // the text go to the end, with nothing replaced.
    std::size_t pos = offsetInside(text_, length_ + 1, part.text());
    if (pos == std::string_view::npos)
        pos = length_;
    return replace(pos, part.length(), text);
}

// Counts the matches first, so that one allocation of the exact size is enough, then builds the
// result beside the old text. That text stays intact until adopt, so both arguments may lie in it,
// and inserted replacements are not searched again.
int ZoString::replaceAll(std::string_view pattern, std::string_view replacement) noexcept
{
    const std::string_view text = view();
    std::size_t count = 0;
    for (std::size_t at = findText(pattern); at < length_; at = findText(pattern, at + pattern.size()))
        ++count;
    if (count == 0)
        return 0;
    const std::size_t kept = length_ - count * pattern.size();
    // Division tests whether the new size would overflow before it is multiplied out. Replacing
    // "," by ", " in "a,b,c" keeps 3 bytes and adds 2 * 2, which makes 7.
    if (replacement.size() && count > (SIZE_MAX - kept - 1) / replacement.size()) {
        reportOutOfMemory();
        return 1;
    }
    const std::size_t newLength = kept + count * replacement.size();
    char* buffer = static_cast<char*>(allocOrReport(newLength + 1));
    if (!buffer)
        return 1;
    std::size_t out = 0, from = 0;
    for (std::size_t at = findText(pattern); at < length_; at = findText(pattern, from)) {
        std::memcpy(buffer + out, text.data() + from, at - from);
        out += at - from;
        if (!replacement.empty())
            std::memcpy(buffer + out, replacement.data(), replacement.size());
        out += replacement.size();
        from = at + pattern.size();
    }
    std::memcpy(buffer + out, text.data() + from, length_ - from);
    buffer[newLength] = '\0';
    return adopt(buffer, newLength, newLength + 1);
}

// Builds the literal in a new buffer while the old text is read; adopt then installs it, or copies
// it back into a wrapped buffer if it fits.
int ZoString::quote(char quote) noexcept
{
    const std::size_t size = quotedSize(view(), mode_, quote);
    char* buffer = static_cast<char*>(allocOrReport(size + 1));
    if (!buffer)
        return 1;
    quoteInto(buffer, view(), mode_, quote);
    buffer[size] = '\0';
    return adopt(buffer, size, size + 1);
}

void ZoString::unquote() noexcept
{
    if (length_ == 0)
        return;
    // The buffer is both source and target, so its capacity and ownership stay the same.
    length_ = unquoteText(data(), view(), mode_);
}

// Appends to the target and does not clear it first. Whatever character comes first is taken as
// the quote, and text after the closing quote is ignored; without a closing quote the rest is
// taken. The target must be another string, because growing this one would invalidate the view.
int ZoString::unquoteInto(ZoString& target) const noexcept
{
    if (length_ == 0)
        return 0;
    const std::string_view text = view();
    const char quote = text[0];
    // run is the start of the piece not yet copied. For 'it''s' the pair at index 3 appends it'
    // and moves run to 5; the quote at 6 ends the loop, and the last append adds s.
    std::size_t i = 1, run = 1;
    while (i < text.size()) {
        const std::size_t n = charLength(text, i, mode_);
        if (n == 1 && text[i] == quote) {
            if (i + 1 >= text.size() || text[i + 1] != quote)
                break;
            // Keep one quote of the pair.
            if (target.append(text.substr(run, i + 1 - run)))
                return 1;
            run = i += 2;
            continue;
        }
        i += n;
    }
    return target.append(text.substr(run, i - run));
}

// ---- ZoParamString

int ZoParamString::setTemplate(std::string_view text, ZoTextEncoding mode) noexcept
{
    // The old template is dropped before the copy is made, so the new text must not lie in this
    // string, and a failed copy leaves it empty.
    clear();
    return state_.restart(assign(text, mode));
}

int ZoParamString::substituteUnsigned(std::uint32_t value) noexcept
{
    // The number is taken before anything can fail, so a failed substitution uses it up too.
    const std::uint16_t n = state_.nextParameter();
    std::string marker;
    // The function is noexcept, so an exception from growing the marker has to be turned into an
    // error code here or it would end the process.
    try {
        // Each UTF-16 unit is narrowed to one byte, which fits only markers made of single-byte
        // characters.
        for (char16_t unit : markerFor(ZoMarkerKind::Number, n))
            marker.push_back(static_cast<char>(unit));
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return state_.record(1);
    }
    char digits[kDecimalBufferSize];
    const std::size_t length = uint32ToDecimal(digits, value);
    // Every occurrence of the marker is replaced, and having none counts as success.
    return state_.record(replaceAll(marker, std::string_view(digits, length)));
}
