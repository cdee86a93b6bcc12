// sqli/SQLIServerVersion.h
//
// The version of the server a session is logged in to, read once from the login banner
// ("... Server Version 11.70.FC2"): a major version of one or more digits, a point and a
// two-digit minor version, and the text from there to the banner's end. Every version rule of
// the client and of the driver is a numeric comparison through this one type, so a 14.10 server
// is later than 9.51 and gets everything a 9.40 server gets. A banner without a readable
// version gives an unknown version, for which every rule is false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class SQLIServerVersion {
public:
    // The longest text kept: the session keeps no more of the banner than this.
    static constexpr std::size_t kTextLimit = 255;

    SQLIServerVersion() = default;
    // An empty text stands for "major.minor" with a two-digit minor version.
    SQLIServerVersion(std::uint16_t major, std::uint16_t minor, std::string_view text = {});

    // The version that follows "Server Version" and its blanks in a banner.
    static SQLIServerVersion fromBanner(std::string_view banner);
    // A version text on its own, such as "9.40.UC1" or "14.10": digits, ".", two digits.
    static SQLIServerVersion fromText(std::string_view text);

    // The banner names a version ("Server Version"), readable or not.
    bool named() const { return named_; }
    bool known() const { return known_; }
    std::uint16_t majorVersion() const { return major_; }
    std::uint16_t minorVersion() const { return minor_; }
    // The version and what follows it ("9.40.UC1"); empty while unknown.
    std::string_view text() const { return {text_, textLength_}; }

    // major.minor or later; false for an unknown version.
    bool atLeast(std::uint16_t major, std::uint16_t minor) const
    {
        return known_ && (major_ > major || (major_ == major && minor_ >= minor));
    }
    // Exactly major.minor.
    bool is(std::uint16_t major, std::uint16_t minor) const { return known_ && major_ == major && minor_ == minor; }

private:
    std::uint16_t major_ = 0;
    std::uint16_t minor_ = 0;
    bool known_ = false;
    bool named_ = false;
    // Held in place, not on the heap: the login reads the version where no allocation may fail.
    std::uint16_t textLength_ = 0;
    char text_[kTextLimit] = {};
};
