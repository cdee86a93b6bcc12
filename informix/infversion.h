// informix/infversion.h
//
// InfServerVersion: the version of the server a connection is logged in to, as the numbers
// the session reads from the login banner and the version text that follows them there
// ("9.40.UC1", "14.10.FC3"). Every version rule of the driver compares numbers through
// atLeast, so a 14.10 server gets everything a 9.40 server gets; nothing looks at single
// characters of the text. Before a login the version is unknown and every rule is false.
#pragma once

#include <cstdint>
#include <string>

class InfServerVersion {
public:
    InfServerVersion() = default;
    // An empty text stands for "major.minor" with a two-digit minor version.
    InfServerVersion(std::uint16_t major, std::uint16_t minor, std::string text = {});

    bool known() const { return known_; }
    std::uint16_t majorVersion() const { return major_; }
    std::uint16_t minorVersion() const { return minor_; }
    const std::string& text() const { return text_; }

    // major.minor or later; false while the version is unknown.
    bool atLeast(std::uint16_t major, std::uint16_t minor) const
    {
        return known_ && (major_ > major || (major_ == major && minor_ >= minor));
    }

    // SQL_DBMS_VER: the version text, its major version made two digits by a leading 0, then
    // ".0000", at most 31 characters ("09.40.UC1.0000", "14.10.FC3.0000"); empty when unknown.
    std::string dbmsVersionText() const;

private:
    std::uint16_t major_ = 0;
    std::uint16_t minor_ = 0;
    bool known_ = false;
    std::string text_;
};
