// foundation/zopromptwire.h
//
// The lines the driver and its dialog program (setup/ui) exchange over their socket. A message is
// one line: a verb, then "key=value" fields separated by blanks, each key and value percent-encoded
// so that a blank, a line break or a "%" in a typed text can end neither a field nor the message.
// A key may repeat (the entries of a list). The codec needs nothing but the standard library: the
// dialog program compiles this file without the rest of the driver.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ZoPromptMessage {
    std::string verb;
    std::vector<std::pair<std::string, std::string>> fields;

    ZoPromptMessage& add(std::string key, std::string value)
    {
        fields.emplace_back(std::move(key), std::move(value));
        return *this;
    }
    // The first value of a key; null when the message has none.
    const std::string* find(std::string_view key) const;
    // The first value of a key, "" when absent.
    std::string value(std::string_view key) const;
    // Every value of a key, in message order.
    std::vector<std::string> values(std::string_view key) const;
};

// The message as one line, without its line feed.
std::string encodePromptMessage(const ZoPromptMessage& message);
// Reads one line (without its line feed): false for an empty verb, a field without "=" or a
// broken "%" escape.
bool decodePromptMessage(std::string_view line, ZoPromptMessage& message);

// The logon dialog's fields, as the messages name them, in the dialog's order, with the longest
// text each one takes.
struct ZoPromptField {
    const char* key;
    std::size_t maxLength;
};
inline constexpr ZoPromptField kLogonFields[] = {
    {"database", 80}, {"host", 80}, {"port", 18}, {"server", 80}, {"uid", 18}, {"pwd", 18},
};
