// sqli/SQLIOpenString.cpp
//
// Splitting an XA open string into its pairs. Keys are compared as they stand (upper case, as
// the connection writes them); nothing here copies, so the views live as long as the text.
#include "sqli/SQLIOpenString.h"

#include <cstddef>

namespace {
struct KeySlot {
    std::string_view key;
    std::optional<std::string_view> SQLIOpenString::*field;
};

constexpr KeySlot kKeys[] = {
    {"DB=", &SQLIOpenString::database},     {"RM=", &SQLIOpenString::server}, {"HOST=", &SQLIOpenString::host},
    {"PORT=", &SQLIOpenString::port},       {"USER=", &SQLIOpenString::user}, {"PASSWD=", &SQLIOpenString::password},
    {"DBLOCALE=", &SQLIOpenString::locale},
};
}  // namespace

bool SQLIOpenString::parse(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t stop = text.find(';', start);
        if (stop == std::string_view::npos)
            stop = text.size();
        const std::string_view pair = text.substr(start, stop - start);
        for (const KeySlot& slot : kKeys) {
            if (!pair.starts_with(slot.key))
                continue;
            std::optional<std::string_view>& value = this->*slot.field;
            if (value)
                return false;
            std::string_view rest = pair.substr(slot.key.size());
            value = rest.substr(0, rest.find(' '));
            break;
        }
        start = stop + 1;
    }
    return true;
}
