// sqli/SQLIServerVersion.h
//
// The version of the server a session is logged in to, read as numbers from the login banner
// ("... Server Version 11.70.FC2"): a major version of one or more digits, a point and a
// two-digit minor version. Every version rule of the client is a numeric comparison through
// this type, so a 14.10 server is later than 9.51 and gets everything a 9.40 server gets.
// A banner without a readable version gives an unknown version, for which every rule is false.
#pragma once

#include <cstdint>
#include <string_view>

class SQLIServerVersion {
public:
    constexpr SQLIServerVersion() = default;
    constexpr SQLIServerVersion(std::uint16_t major, std::uint16_t minor) : major_(major), minor_(minor), known_(true)
    {
    }

    // The version that follows "Server Version" and its blanks in a banner.
    static SQLIServerVersion fromBanner(std::string_view banner);
    // A version text on its own, such as "9.40.UC1" or "14.10": digits, ".", two digits.
    static SQLIServerVersion fromText(std::string_view text);

    bool known() const { return known_; }
    std::uint16_t majorVersion() const { return major_; }
    std::uint16_t minorVersion() const { return minor_; }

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
};
