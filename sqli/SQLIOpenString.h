// sqli/SQLIOpenString.h
//
// The XA open string a session logs in from: ";"-separated pairs such as
// "DB=stores;RM=ol_srv;USER=u;PASSWD=p;HOST=h;PORT=9088;DBLOCALE=en_US.819 ". A key counts only
// at the start of a pair, so a value holding another key's text ("DB=xHOST=evil") cannot take
// that key over; a value runs to the end of its pair or its first blank. A string naming a key
// twice is refused: one of its values carried a ";" and the pairs can no longer be trusted.
#pragma once

#include <optional>
#include <string_view>

struct SQLIOpenString {
    std::optional<std::string_view> database;  // DB
    std::optional<std::string_view> server;  // RM
    std::optional<std::string_view> host;  // HOST
    std::optional<std::string_view> port;  // PORT
    std::optional<std::string_view> user;  // USER
    std::optional<std::string_view> password;  // PASSWD
    std::optional<std::string_view> locale;  // DBLOCALE

    // Fills the values the text names (views into it); false when a key appears twice. Pairs
    // with other keys are ignored. The text ends at its first NUL.
    bool parse(std::string_view text);
};
