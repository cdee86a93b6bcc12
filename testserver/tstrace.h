// testserver/tstrace.h
//
// The conversation trace: one line per request and reply element ("1 C PREPARE ..." from the
// client, "1 S DESCRIBE ..." from the server, the leading number being the connection), then the
// raw bytes of the request ("1 > hex") and of the reply ("1 < hex"). The raw lines double as a
// packet capture that script mode can replay. Statement ids are masked in element lines, and
// passwords everywhere: in the login packet every password byte is written as '*'.
//
// The file is created exclusively with mode 0600; lines of concurrent connections interleave
// whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ifxtest {

struct Element;
struct LoginPacket;

class Trace {
public:
    Trace() = default;
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // An existing file is refused: a trace never overwrites or appends to a file it did not make.
    bool open(const std::string& path, std::string& error);
    bool enabled() const { return file_ != nullptr; }

    void line(unsigned connection, char side, std::string_view text);
    void lines(unsigned connection, char side, const std::vector<std::string>& texts);
    void raw(unsigned connection, char direction, const std::vector<std::uint8_t>& bytes);

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

// The trace text of one client element, and of a login packet (password masked).
std::string describeElement(const Element& e);
std::string describeLogin(const LoginPacket& packet);

}  // namespace ifxtest
