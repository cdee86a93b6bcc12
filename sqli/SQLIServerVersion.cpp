// sqli/SQLIServerVersion.cpp
//
// Reading the server version out of the login banner. Only ASCII digits count, and every
// position is checked against the text's length: the banner comes from the peer. Numbers become
// text through std::to_chars, never the C locale.
#include "sqli/SQLIServerVersion.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {
constexpr std::string_view kVersionMark = "Server Version";
// Longer major versions are not versions at all, and could overflow the 16-bit field.
constexpr std::size_t kMajorDigitLimit = 3;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

SQLIServerVersion::SQLIServerVersion(std::uint16_t major, std::uint16_t minor, std::string_view text)
    : major_(major), minor_(minor), known_(true), named_(true)
{
    if (!text.empty()) {
        textLength_ = static_cast<std::uint16_t>(std::min(text.size(), kTextLimit));
        std::memcpy(text_, text.data(), textLength_);
        return;
    }
    char* end = std::to_chars(text_, text_ + kTextLimit, major).ptr;
    *end++ = '.';
    if (minor < 10)
        *end++ = '0';
    end = std::to_chars(end, text_ + kTextLimit, minor).ptr;
    textLength_ = static_cast<std::uint16_t>(end - text_);
}

SQLIServerVersion SQLIServerVersion::fromText(std::string_view text)
{
    std::size_t at = 0;
    std::uint16_t major = 0;
    while (at < text.size() && isDigit(text[at]) && at < kMajorDigitLimit)
        major = static_cast<std::uint16_t>(major * 10 + (text[at++] - '0'));
    if (at == 0 || at >= text.size() || text[at] != '.')
        return {};
    // Exactly two minor digits: "9.4" and "9.401" are not versions of this form.
    if (at + 2 >= text.size())
        return {};
    const char tens = text[at + 1], units = text[at + 2];
    if (!isDigit(tens) || !isDigit(units) || (at + 3 < text.size() && isDigit(text[at + 3])))
        return {};
    return SQLIServerVersion(major, static_cast<std::uint16_t>((tens - '0') * 10 + (units - '0')), text);
}

SQLIServerVersion SQLIServerVersion::fromBanner(std::string_view banner)
{
    SQLIServerVersion version;
    std::size_t at = banner.find(kVersionMark);
    if (at != std::string_view::npos) {
        at += kVersionMark.size();
        if (at < banner.size() && banner[at] == ' ') {
            while (at < banner.size() && banner[at] == ' ')
                ++at;
            version = fromText(banner.substr(at));
        }
        version.named_ = true;
    }
    return version;
}
