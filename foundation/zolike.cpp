// foundation/zolike.cpp
//
// LIKE matching keeps one restart point, the place after the last multi-character wildcard:
// on a mismatch the text place remembered there moves on by one character and matching starts
// again from it. That is enough for patterns whose only variable parts are multi-character
// wildcards, and it never reads outside either text.
#include "foundation/zolike.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cstdint>

#include "foundation/zotext.h"

namespace {
// One character of a UTF-16 text: its code point and its units. A lone surrogate is a character
// of its own.
struct Char {
    UChar32 codePoint;
    std::size_t units;
};

Char charAt(std::u16string_view text, std::size_t at)
{
    std::size_t next = at;
    UChar32 c = 0;
    U16_NEXT(text.data(), next, text.size(), c);
    return Char{c, next - at};
}

bool sameChar(Char a, Char b, bool exact)
{
    if (exact)
        return a.codePoint == b.codePoint;
    return u_toupper(a.codePoint) == u_toupper(b.codePoint);
}

char upperAscii(char c) { return static_cast<char>(toUpperAscii(static_cast<unsigned char>(c))); }

// Same length and the same bytes once ASCII letters are folded: a keyword never matches a token
// through a code page's folding of some other letter.
bool equalAsciiNoCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    }
    return true;
}
}  // namespace

bool likeMatch(std::u16string_view text, std::u16string_view pattern, const ZoLikeOptions& options)
{
    if (!options.keepTrailingBlanks) {
        text = text.substr(0, trimmedLengthW(text));
        pattern = pattern.substr(0, trimmedLengthW(pattern));
    }
    const char16_t multi = options.multiWildcard;
    const char16_t single = options.singleWildcard;
    const bool hasEscape = options.escape != 0;
    std::size_t t = 0;
    std::size_t p = 0;
    bool restartable = false;
    std::size_t restartText = 0;
    std::size_t restartPattern = 0;

    for (;;) {
        if (p < pattern.size() && pattern[p] == multi) {
            // A run of wildcards: the single ones among them each take one text character.
            bool ranOut = false;
            while (p < pattern.size() && (pattern[p] == multi || pattern[p] == single)) {
                if (pattern[p] == single) {
                    if (t >= text.size()) {
                        ranOut = true;
                        break;
                    }
                    t += charAt(text, t).units;
                }
                ++p;
            }
            if (!ranOut) {
                if (p == pattern.size())
                    return true;
                restartable = true;
                restartText = t;
                restartPattern = p;
                continue;
            }
        } else if (t == text.size()) {
            while (p < pattern.size() && pattern[p] == multi)
                ++p;
            return p == pattern.size();
        } else if (p < pattern.size()) {
            Char tc = charAt(text, t);
            if (pattern[p] == single) {
                t += tc.units;
                ++p;
                continue;
            }
            std::size_t literal = p;
            if (hasEscape && pattern[p] == options.escape) {
                if (p + 1 == pattern.size())
                    return false;
                literal = p + 1;
            }
            Char pc = charAt(pattern, literal);
            if (sameChar(tc, pc, options.exact)) {
                t += tc.units;
                p = literal + pc.units;
                continue;
            }
        }
        // A mismatch, the pattern ending before the text, or the text running out inside a
        // run of wildcards: try the next restart place.
        if (!restartable || restartText >= text.size())
            return false;
        restartText += charAt(text, restartText).units;
        t = restartText;
        p = restartPattern;
    }
}

bool ZoKeywordMatcher::matches(std::string_view keyword)
{
    if (keyword.size() != token_.size())
        return false;
    if (!copied_) {
        if (token_ == keyword)
            return true;
        if (token_.size() > kCopyLimit)
            return equalAsciiNoCase(token_, keyword);
        for (std::size_t i = 0; i < token_.size(); ++i)
            upper_[i] = upperAscii(token_[i]);
        copied_ = true;
    }
    return std::string_view(upper_, token_.size()) == keyword;
}
