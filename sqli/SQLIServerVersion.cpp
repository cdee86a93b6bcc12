// sqli/SQLIServerVersion.cpp
//
// Reading the server version out of the login banner. Only ASCII digits count, and every
// position is checked against the text's length: the banner comes from the peer.
#include "sqli/SQLIServerVersion.h"

namespace {
constexpr std::string_view kVersionMark = "Server Version";
// Longer major versions are not versions at all, and could overflow the 16-bit field.
constexpr std::size_t kMajorDigitLimit = 3;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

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
    return SQLIServerVersion(major, static_cast<std::uint16_t>((tens - '0') * 10 + (units - '0')));
}

SQLIServerVersion SQLIServerVersion::fromBanner(std::string_view banner)
{
    std::size_t at = banner.find(kVersionMark);
    if (at == std::string_view::npos)
        return {};
    at += kVersionMark.size();
    if (at >= banner.size() || banner[at] != ' ')
        return {};
    while (at < banner.size() && banner[at] == ' ')
        ++at;
    return fromText(banner.substr(at));
}
