// foundation/zolike.h
//
// The SQL LIKE match that filters catalog rows in memory, and the keyword tests that compare
// one token with many upper-case keywords. LIKE works on UTF-16 and steps by characters, so a
// surrogate pair is one character for the single-character wildcard. Keyword tests fold ASCII
// letters only and never depend on the C locale.
#pragma once

#include <cstddef>
#include <string_view>

struct ZoLikeOptions {
    char16_t multiWildcard = u'%';
    char16_t singleWildcard = u'_';
    char16_t escape = 0;  // 0: no escape character
    bool exact = false;  // false: characters compare after ICU's upper-casing
    bool keepTrailingBlanks = false;
};

// True when the text matches the pattern. Unless asked to keep them, trailing white space of
// both is ignored. An escape character makes the next pattern character match only itself; an
// escape character at the very end of the pattern matches nothing.
bool likeMatch(std::u16string_view text, std::u16string_view pattern, const ZoLikeOptions& options = {});

// Compares one token with keywords given in upper case, ignoring the token's case. The token's
// upper-case copy is made on the first test that needs it and reused for the others.
class ZoKeywordMatcher {
public:
    static constexpr std::size_t kCopyLimit = 24;

    explicit ZoKeywordMatcher(std::string_view token) : token_(token) {}

    bool matches(std::string_view keyword);

private:
    std::string_view token_;
    char upper_[kCopyLimit] = {};
    bool copied_ = false;
};
