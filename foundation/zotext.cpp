// foundation/zotext.cpp
//
// Character stepping, classes, comparisons, searching, trimming and quoting over the byte
// classes of foundation/zotextconv.h. Every walk goes through charLengthIn, the one place that
// decides how many bytes a character has; it never looks past the end of the view.
#include "foundation/zotext.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/zotextconv.h"

namespace {
// Plain char may be signed, so the cast is what lets bytes from 0x80 up index the class tables and
// pass the range tests as 128 to 255.
inline unsigned char byteAt(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

inline bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length a UTF-8 lead byte announces; 1 for a byte that starts no sequence.
std::size_t utf8Announced(unsigned char b)
{
    // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could begin only overlong forms, and
    // leads above 0xF4 would pass U+10FFFF.
    if (b < 0xC2 || b > 0xF4)
        return 1;
    return b < 0xE0 ? 2 : (b < 0xF0 ? 3 : 4);
}

// True when the bytes after the lead at the offset that lie inside the text (at most need - 1)
// continue a well-formed sequence: no overlong form, no surrogate, nothing above U+10FFFF.
bool utf8TailValid(std::string_view text, std::size_t at, std::size_t need)
{
    const unsigned char b = byteAt(text, at);
    // Four leads narrow the range of the second byte. E0 needs A0 or more, since E0 A0 80 is
    // U+0800, the first value that takes three bytes; ED stops at 9F, before the surrogates at
    // U+D800; F0 starts at 90 for U+10000; F4 ends at 8F for U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (b == 0xE0)
        low = 0xA0;
    else if (b == 0xED)
        high = 0x9F;
    else if (b == 0xF0)
        low = 0x90;
    else if (b == 0xF4)
        high = 0x8F;
    // Stopping at the end of the text lets completeLength test a sequence that is only partly
    // there; utf8Length has made sure of all the bytes before it calls.
    for (std::size_t i = 1; i < need && at + i < text.size(); ++i) {
        const unsigned char x = byteAt(text, at + i);
        if (i == 1 ? (x < low || x > high) : !isContinuation(x))
            return false;
    }
    return true;
}

// A well-formed UTF-8 sequence at the offset: its length, else 1.
std::size_t utf8Length(std::string_view text, std::size_t at)
{
    const std::size_t need = utf8Announced(byteAt(text, at));
    // The subtraction cannot wrap because the offset lies inside the text. A sequence that runs
    // past the end makes its lead a character of one byte.
    if (need == 1 || text.size() - at < need)
        return 1;
    return utf8TailValid(text, at, need) ? need : 1;
}

// Requires at < text.size().
inline std::size_t charLengthIn(const ZoByteClasses& c, std::string_view text, std::size_t at)
{
    const unsigned char b = byteAt(text, at);
    if (b < 0x80)
        return 1;
    if (c.utf8)
        return utf8Length(text, at);
    // A lead without a valid trail byte falls through to length 1, so the byte after it is looked
    // at again as a character start.
    if ((c.flags[b] & ZoByteClasses::kLead) && at + 1 < text.size() && c.isTrail(b, byteAt(text, at + 1)))
        return 2;
    return 1;
}

// memcmp promises only the sign of its result, while the comparisons here return exactly -1, 0 or
// 1.
inline int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

inline int orderOfLengths(std::size_t a, std::size_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Combines a surrogate pair, so D83D DE00 gives U+1F600; an unpaired surrogate is returned as its
// own value.
UChar32 codePointAt(std::u16string_view text, std::size_t at)
{
    UChar32 c = text[at];
    if (U16_IS_LEAD(c) && at + 1 < text.size() && U16_IS_TRAIL(text[at + 1]))
        c = U16_GET_SUPPLEMENTARY(c, text[at + 1]);
    return c;
}

bool singleByteSpace(const ZoByteClasses& c, unsigned char b) { return c.flags[b] & ZoByteClasses::kSpace; }

bool spaceIn(const ZoByteClasses& c, std::string_view text, std::size_t at, std::size_t length)
{
    if (length == 1)
        return singleByteSpace(c, byteAt(text, at));
    // Outside UTF-8 a code page may have one two-byte space; a zero first byte in spacePair means
    // it has none. In UTF-8 no character of several bytes counts as a space here.
    return length == 2 && !c.utf8 && c.spacePair[0] && byteAt(text, at) == c.spacePair[0] &&
        byteAt(text, at + 1) == c.spacePair[1];
}

// The tables map one byte to one byte, so the length never changes. The view shares the buffer
// being written, but each step changes only the character just measured, so the lengths ahead are
// unaffected. A trail byte that looks like a letter, such as 0x61, is left alone.
void foldText(char* text, std::size_t length, ZoTextEncoding mode, bool upper)
{
    const ZoByteClasses& c = byteClasses(mode);
    const unsigned char* table = upper ? c.upper : c.lower;
    std::string_view view(text, length);
    for (std::size_t i = 0; i < length;) {
        const std::size_t n = charLengthIn(c, view, i);
        if (n == 1)
            text[i] = static_cast<char>(table[static_cast<unsigned char>(text[i])]);
        i += n;
    }
}
}  // namespace

// ---- Stepping

std::size_t charLength(std::string_view text, std::size_t at, ZoTextEncoding mode) noexcept
{
    return at < text.size() ? charLengthIn(byteClasses(mode), text, at) : 0;
}

// The result is always greater than an offset inside the text and never passes the end, so a loop
// that steps with it terminates.
std::size_t nextCharOffset(std::string_view text, std::size_t at, ZoTextEncoding mode) noexcept
{
    return at < text.size() ? at + charLengthIn(byteClasses(mode), text, at) : text.size();
}

std::size_t prevCharOffset(std::string_view text, std::size_t at, ZoTextEncoding mode) noexcept
{
    at = std::min(at, text.size());
    if (at == 0)
        return 0;
    const ZoByteClasses& c = byteClasses(mode);
    if (c.utf8) {
        // A lead byte is always a character start, so at most three continuation bytes back.
        std::size_t start = at - 1;
        // Steps back over continuation bytes to a possible lead.
        for (int k = 0; k < 3 && start > 0 && isContinuation(byteAt(text, start)); ++k)
            --start;
        // The candidate counts only if its character ends exactly at the offset. For C3 A9 and
        // offset 2 the start is 0. For 61 A9 the walk also reaches 0, but that character is one
        // byte long, so the stray A9 at 1 is the answer.
        return charLengthIn(c, text, start) == at - start ? start : at - 1;
    }
    if (!c.doubleByte)
        return at - 1;
    // In a double-byte page a byte value may serve as both lead and trail, so looking backwards
    // cannot settle the boundaries. The walk starts at the beginning of the text, and its cost
    // grows with the offset.
    std::size_t start = 0;
    for (std::size_t i = 0; i < at; i += charLengthIn(c, text, i))
        start = i;
    return start;
}

std::size_t lastCharOffset(std::string_view text, ZoTextEncoding mode) noexcept
{
    return prevCharOffset(text, text.size(), mode);
}

bool sameChar(std::string_view a, std::size_t atA, std::string_view b, std::size_t atB, ZoTextEncoding mode) noexcept
{
    // Length 0 marks an offset at or past the end, so two such offsets do not compare as the same
    // character.
    const std::size_t n = charLength(a, atA, mode);
    return n != 0 && n == charLength(b, atB, mode) && std::memcmp(a.data() + atA, b.data() + atB, n) == 0;
}

std::size_t charCount(std::string_view text, ZoTextEncoding mode) noexcept
{
    // An odd last byte is not counted, so 5 bytes give 2. A surrogate pair counts as two.
    if (mode == ZoTextEncoding::Utf16)
        return text.size() / 2;
    const ZoByteClasses& c = byteClasses(mode);
    if (!c.utf8 && !c.doubleByte)
        return text.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += charLengthIn(c, text, i))
        ++count;
    return count;
}

std::size_t completeLength(std::string_view text, ZoTextEncoding mode) noexcept
{
    const ZoByteClasses& c = byteClasses(mode);
    const std::size_t size = text.size();
    if (c.utf8) {
        // A lead byte whose sequence is well formed so far but runs past the end.
        for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
            // The first byte from the end that is not a continuation decides. For a text ending in
            // E2 82, back is 2 and the lead needs 3, so both bytes are cut. With E2 82 AC nothing
            // is missing and the size stays.
            if (isContinuation(byteAt(text, size - back)))
                continue;
            const std::size_t need = utf8Announced(byteAt(text, size - back));
            // An ill-formed tail such as E0 80 is kept, because no further bytes could complete
            // it.
            return need > back && utf8TailValid(text, size - back, need) ? size - back : size;
        }
        return size;
    }
    if (!c.doubleByte || size == 0)
        return size;
    const std::size_t last = lastCharOffset(text, mode);
    // A final lead that found its trail byte would put the last character at size - 2, so a lead
    // standing alone in the last place is one that was cut off.
    return last == size - 1 && (c.flags[byteAt(text, last)] & ZoByteClasses::kLead) ? last : size;
}

bool isLeadByte(unsigned char byte) noexcept
{
    // This tests the value only; whether a byte in a text really is a lead depends on the walk up
    // to it.
    return byteClasses(ZoTextEncoding::Ansi).flags[byte] & ZoByteClasses::kLead;
}

bool stepsByByte(ZoTextEncoding mode) noexcept
{
    const ZoByteClasses& c = byteClasses(mode);
    return !c.utf8 && !c.doubleByte;
}

std::size_t nextCharW(std::u16string_view text, std::size_t at) noexcept
{
    if (at >= text.size())
        return text.size();
    // The pair condition is the same as in codePointAt, so the step always covers exactly the
    // units that function read. An unpaired surrogate takes one unit.
    return U16_IS_LEAD(text[at]) && at + 1 < text.size() && U16_IS_TRAIL(text[at + 1]) ? at + 2 : at + 1;
}

// ---- Character classes and case

bool isSpaceAt(std::string_view text, std::size_t at, ZoTextEncoding mode) noexcept
{
    if (at >= text.size())
        return false;
    const ZoByteClasses& c = byteClasses(mode);
    return spaceIn(c, text, at, charLengthIn(c, text, at));
}

bool isSpaceCharW(std::u16string_view text, std::size_t at) noexcept
{
    // ICU's whitespace test leaves out the no-break spaces, such as U+00A0.
    return at < text.size() && u_isWhitespace(codePointAt(text, at));
}

std::size_t skipSpaces(std::string_view text, ZoTextEncoding mode) noexcept
{
    const ZoByteClasses& c = byteClasses(mode);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = charLengthIn(c, text, i);
        if (!spaceIn(c, text, i, n))
            break;
        i += n;
    }
    return i;
}

bool isLetterAt(std::string_view text, std::size_t at, ZoTextEncoding mode) noexcept
{
    if (at >= text.size())
        return false;
    const ZoByteClasses& c = byteClasses(mode);
    return charLengthIn(c, text, at) > 1 || (c.flags[byteAt(text, at)] & ZoByteClasses::kAlpha);
}

bool isLetterOrDigitAt(std::string_view text, std::size_t at, ZoTextEncoding mode) noexcept
{
    // The digit test repeats the bounds check because isLetterAt also answers false past the end.
    return isLetterAt(text, at, mode) || (at < text.size() && text[at] >= '0' && text[at] <= '9');
}

// Bytes outside a to z, including those from 0x80 up, come back unchanged whatever the code page.
unsigned char toUpperAscii(unsigned char byte) noexcept
{
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 32) : byte;
}

void upperCaseText(char* text, std::size_t length, ZoTextEncoding mode) noexcept { foldText(text, length, mode, true); }

void lowerCaseText(char* text, std::size_t length, ZoTextEncoding mode) noexcept
{
    foldText(text, length, mode, false);
}

// ---- Copies

std::size_t copyTextBounded(char* target, std::size_t size, std::string_view text) noexcept
{
    // With no room for even the NUL, nothing is written.
    if (size == 0)
        return 0;
    // The cut is by bytes and may split a multi-byte character. Size 4 and "abcdef" give "abc", a
    // NUL and the result 3.
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
    return n;
}

// ---- Comparisons

int compareCounted(std::string_view a, std::string_view b) noexcept
{
    const std::size_t n = std::min(a.size(), b.size());
    // Bytes compare as unsigned values, so 0xE9 sorts after 'z'. memcmp is skipped for a zero
    // count because an empty view may hold a null pointer.
    const int order = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return order ? sign(order) : orderOfLengths(a.size(), b.size());
}

// Orders by UTF-16 unit, so U+1F600, whose first unit is D83D, comes before U+FF21;
// compareCodePointOrderW puts them the other way round.
int compareTextW(std::u16string_view a, std::u16string_view b) noexcept { return sign(a.compare(b)); }

int compareNoCase(std::string_view a, std::string_view b, ZoTextEncoding mode) noexcept
{
    const ZoByteClasses& c = byteClasses(mode);
    const std::size_t n = std::min(a.size(), b.size());
    // Characters are measured within the common length, so comparing one never reads past the end
    // of `b`. With C3 A9 against C3 alone, the lead counts as a single byte, matches, and the
    // lengths then decide.
    const std::string_view head = a.substr(0, n);
    for (std::size_t i = 0; i < n;) {
        const std::size_t length = charLengthIn(c, head, i);
        if (length == 1) {
            const unsigned char x = byteAt(a, i), y = byteAt(b, i);
            if (x != y && c.upper[x] != c.upper[y])
                return c.upper[x] < c.upper[y] ? -1 : 1;
        } else if (const int order = std::memcmp(a.data() + i, b.data() + i, length)) {
            return sign(order);
        }
        i += length;
    }
    return orderOfLengths(a.size(), b.size());
}

bool equalCountedNoCase(std::string_view a, std::string_view b, ZoTextEncoding mode) noexcept
{
    // Folding keeps the length, so texts of different sizes cannot be equal and need no walk.
    return a.size() == b.size() && compareNoCase(a, b, mode) == 0;
}

int compareCountedNoCaseW(std::u16string_view a, std::u16string_view b) noexcept
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Simple upper-casing maps one code point to one, so a sharp s does not match "SS".
        const UChar32 x = u_toupper(codePointAt(a, i)), y = u_toupper(codePointAt(b, j));
        if (x != y)
            return x < y ? -1 : 1;
        i = nextCharW(a, i);
        j = nextCharW(b, j);
    }
    // At least one remainder is zero here, so the text with units left over comes last.
    return orderOfLengths(a.size() - i, b.size() - j);
}

bool equalTextNoCaseW(std::u16string_view a, std::u16string_view b) noexcept
{
    return compareCountedNoCaseW(a, b) == 0;
}

int compareCodePointOrderW(std::u16string_view a, std::u16string_view b) noexcept
{
    // ICU takes 32-bit lengths, so at most the first INT32_MAX units of each text take part.
    const auto clamp = [](std::size_t n) { return static_cast<int32_t>(std::min<std::size_t>(n, INT32_MAX)); };
    return sign(u_strCompare(a.data(), clamp(a.size()), b.data(), clamp(b.size()), true));
}

// ---- Searching

std::size_t findChar(std::string_view text, char byte, ZoTextEncoding mode, std::size_t from) noexcept
{
    const ZoByteClasses& c = byteClasses(mode);
    // Stepping by characters keeps a trail byte with the value of the wanted byte, such as 0x5C,
    // from being reported.
    for (std::size_t i = from; i < text.size(); i += charLengthIn(c, text, i))
        if (text[i] == byte)
            return i;
    return kZoNotFound;
}

std::size_t findLastChar(std::string_view text, char byte, ZoTextEncoding mode) noexcept
{
    // The search also runs forwards and keeps the latest hit, since character boundaries are known
    // only from the start of the text.
    const ZoByteClasses& c = byteClasses(mode);
    std::size_t found = kZoNotFound;
    for (std::size_t i = 0; i < text.size(); i += charLengthIn(c, text, i))
        if (text[i] == byte)
            found = i;
    return found;
}

// A doubled quote inside a section closes it and opens a new one at once, which leaves the result
// right. Searching for a comma in 'a'',b',c with the single quote gives 7, not 4. A section that
// is never closed hides the rest of the text.
std::size_t findCharUnquoted(std::string_view text, char byte, char quote1, char quote2, char quote3,
                             ZoTextEncoding mode) noexcept
{
    const ZoByteClasses& c = byteClasses(mode);
    char open = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = charLengthIn(c, text, i);
        const char ch = text[i];
        if (open) {
            if (n == 1 && ch == open)
                open = 0;
        } else if (ch == byte) {
            // The wanted byte is tested before the quotes, so a search for a quote character finds
            // the one that would open a section.
            return i;
        } else if (n == 1 && ch != 0 && (ch == quote1 || ch == quote2 || ch == quote3)) {
            // `open` holds 0 for "outside", and the test for a nonzero byte keeps a NUL in the
            // text from matching an unused quote argument.
            open = ch;
        }
        i += n;
    }
    return kZoNotFound;
}

std::size_t findText(std::string_view text, std::string_view pattern, ZoTextEncoding mode, std::size_t from) noexcept
{
    // This check also keeps the subtraction below from wrapping; an empty pattern is never found.
    if (pattern.empty() || text.size() < pattern.size())
        return kZoNotFound;
    const ZoByteClasses& c = byteClasses(mode);
    const std::size_t last = text.size() - pattern.size();
    for (std::size_t i = from; i <= last; i += charLengthIn(c, text, i))
        if (std::memcmp(text.data() + i, pattern.data(), pattern.size()) == 0)
            return i;
    return kZoNotFound;
}

std::size_t findTextNoCase(std::string_view text, std::string_view pattern, ZoTextEncoding mode) noexcept
{
    if (pattern.empty() || text.size() < pattern.size())
        return kZoNotFound;
    const ZoByteClasses& c = byteClasses(mode);
    const std::size_t last = text.size() - pattern.size();
    for (std::size_t i = 0; i <= last; i += charLengthIn(c, text, i))
        if (compareNoCase(text.substr(i, pattern.size()), pattern, mode) == 0)
            return i;
    return kZoNotFound;
}

std::size_t findTextBothCases(std::string_view text, std::string_view upper, std::string_view lower,
                              ZoTextEncoding mode) noexcept
{
    // If the patterns differ in length, only the length of the shorter one is compared.
    const std::size_t n = std::min(upper.size(), lower.size());
    if (n == 0 || text.size() < n)
        return kZoNotFound;
    const bool everyByte = mode == kZoEveryByte;
    // kZoEveryByte has no byte classes of its own; the Ansi table merely fills the reference and
    // is not consulted, as the step is then fixed at 1.
    const ZoByteClasses& c = byteClasses(everyByte ? ZoTextEncoding::Ansi : mode);
    const std::size_t last = text.size() - n;
    for (std::size_t i = 0; i <= last;) {
        const std::size_t length = everyByte ? 1 : charLengthIn(c, text, i);
        // A multi-byte character cannot begin a match. Each place is tested by itself, so "KEY"
        // and "key" also find "kEy".
        bool match = length == 1;
        for (std::size_t k = 0; match && k < n; ++k)
            match = text[i + k] == upper[k] || text[i + k] == lower[k];
        if (match)
            return i;
        i += length;
    }
    return kZoNotFound;
}

// ---- Trimming and quoting

std::size_t trimmedLength(std::string_view text, ZoTextEncoding mode) noexcept
{
    const ZoByteClasses& c = byteClasses(mode);
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = charLengthIn(c, text, i);
        // The offset moves on before the test, so i - n is the character's start and i the end to
        // remember. "a b " gives 3: the inner space is passed over once b follows.
        i += n;
        if (!spaceIn(c, text, i - n, n))
            end = i;
    }
    return end;
}

std::size_t trimmedLengthW(std::u16string_view text) noexcept
{
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t next = nextCharW(text, i);
        if (!u_isWhitespace(codePointAt(text, i)))
            end = next;
        i = next;
    }
    return end;
}

std::size_t quotedSize(std::string_view text, ZoTextEncoding mode, char quote) noexcept
{
    const ZoByteClasses& c = byteClasses(mode);
    // Must count just as quoteInto writes, with the same cut at the end and the same test for a
    // quote, or the target would have the wrong size. a"b with a double quote takes 3 + 2 + 1 = 6
    // bytes.
    const std::size_t n = completeLength(text, mode);
    std::size_t size = n + 2;
    for (std::size_t i = 0; i < n;) {
        const std::size_t length = charLengthIn(c, text, i);
        size += length == 1 && text[i] == quote;
        i += length;
    }
    return size;
}

std::size_t quoteInto(char* target, std::string_view text, ZoTextEncoding mode, char quote) noexcept
{
    const ZoByteClasses& c = byteClasses(mode);
    const std::size_t n = completeLength(text, mode);
    std::size_t out = 0;
    target[out++] = quote;
    for (std::size_t i = 0; i < n;) {
        const std::size_t length = charLengthIn(c, text, i);
        if (length == 1 && text[i] == quote)
            target[out++] = quote;
        // Copies the whole character, so a trail byte equal to the quote is not doubled.
        std::memcpy(target + out, text.data() + i, length);
        out += length;
        i += length;
    }
    target[out++] = quote;
    return out;
}

std::size_t unquoteText(char* target, std::string_view text, ZoTextEncoding mode) noexcept
{
    std::size_t out = 0;
    // A text shorter than two bytes has no body and yields just the NUL.
    if (text.size() >= 2) {
        const ZoByteClasses& c = byteClasses(mode);
        const char quote = text[0];
        const std::string_view body = text.substr(1, text.size() - 2);
        const std::size_t n = completeLength(body, mode);
        for (std::size_t i = 0; i < n;) {
            std::size_t length = charLengthIn(c, body, i);
            if (length == 1 && body[i] == quote) {
                // Skips the quote and keeps the next byte without examining it, so a doubled quote
                // leaves one. A quote that ends the body has nothing after it and is dropped.
                if (++i == n)
                    break;
                length = 1;
            }
            // When the target is the text itself the ranges can overlap, hence memmove; the body
            // starts one byte in, so writing stays behind reading.
            std::memmove(target + out, body.data() + i, length);
            out += length;
            i += length;
        }
    }
    target[out] = '\0';
    return out;
}

std::size_t unquoteInPlace(char* text, std::size_t length, char quote, ZoTextEncoding mode) noexcept
{
    const std::string_view view(text, length);
    // Length 2 is the least, as one quote byte cannot both open and close. The last character must
    // start at the last byte, otherwise that byte is a trail byte and not a closing quote.
    if (length < 2 || text[0] != quote || lastCharOffset(view, mode) != length - 1 || text[length - 1] != quote)
        return length;
    const ZoByteClasses& c = byteClasses(mode);
    const std::string_view body = view.substr(1, length - 2);
    // This first pass only checks that inner quotes come in pairs; the text must not be touched
    // until no return with the old length is possible.
    for (std::size_t i = 0; i < body.size();) {
        const std::size_t n = charLengthIn(c, body, i);
        if (n == 1 && body[i] == quote) {
            if (i + 1 >= body.size() || body[i + 1] != quote)
                return length;
            i += 2;
        } else {
            i += n;
        }
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < body.size();) {
        const std::size_t n = charLengthIn(c, body, i);
        // A pair of quotes is read as two bytes and written as one, so "a""b" with its outer
        // quotes shrinks from 6 bytes to 3. No NUL is added; the caller has to use the returned
        // length.
        const std::size_t consumed = n == 1 && body[i] == quote ? 2 : n;
        std::memmove(text + out, body.data() + i, n);
        out += n;
        i += consumed;
    }
    return out;
}
