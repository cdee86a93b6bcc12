// testserver/tsscript.h
//
// Scripted conversations: each request the client sends takes the next step of the script and is
// answered with that step's canned bytes, possibly split into chunks, delayed, or cut after a
// number of bytes with the connection closed. Sqlcode rules answer the next request that matches
// them with an error element instead. Scripts are built with the builder below or read from a
// file (format in README.md; a trace file of an earlier run is such a file).
//
// Steps are taken in arrival order across all connections of a server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testserver/tsreply.h"

namespace ifxtest {

struct Request;

// Which request a step or fault is meant for.
struct RequestMatch {
    enum class Kind {
        Any,
        Login,
        Element,
        Exactly
    };
    Kind kind = Kind::Any;
    std::uint16_t code = 0;  // Element: a request holding an element with this code
    std::string text;  // Element: whose text (statement, cursor name) contains this,
        // ignoring case
    std::vector<std::uint8_t> bytes;  // Exactly: the request's bytes (login password masked)

    static RequestMatch any() { return {}; }
    static RequestMatch login() { return {.kind = Kind::Login}; }
    static RequestMatch element(std::uint16_t code, std::string text = {})
    {
        return {.kind = Kind::Element, .code = code, .text = std::move(text)};
    }
    static RequestMatch exactly(std::vector<std::uint8_t> bytes)
    {
        return {.kind = Kind::Exactly, .bytes = std::move(bytes)};
    }
    // request is null for a login packet; raw are its bytes with the password masked.
    bool matches(const Request* request, const std::vector<std::uint8_t>& raw) const;
    std::string describe() const;
};

// A fault of the reply to the next request that matches (engine mode and sqlcode rules).
struct Fault {
    enum class Kind {
        Split,
        Delay,
        CloseAfter,
        Sqlcode,
        Drop  // the connection closes as the request arrives; nothing runs, nothing is answered
    };
    Kind kind = Kind::Delay;
    RequestMatch match;
    std::int64_t value = 0;  // chunk bytes, milliseconds, bytes before the close, or the sqlcode
    std::uint32_t nth = 1;  // the nth matching request takes the fault; the ones before it pass
    unsigned sparedConnection = 0;  // nonzero: this connection's requests never match
};

// Builds the bytes of one reply element by element.
class Reply {
public:
    static Reply login(const std::string& banner = "9.40", std::int16_t status = 0, std::uint32_t capability = 0);
    static Reply hex(std::string_view digits);  // raw bytes; invalid digits give an empty reply

    Reply& u16(std::uint16_t v)
    {
        out_.u16(v);
        return *this;
    }
    Reply& s16(std::int16_t v)
    {
        out_.s16(v);
        return *this;
    }
    Reply& u32(std::uint32_t v)
    {
        out_.u32(v);
        return *this;
    }
    Reply& bytes(const std::vector<std::uint8_t>& b)
    {
        out_.bytes(b.data(), b.size());
        return *this;
    }
    Reply& text(std::string_view s)
    {
        out_.padded(s);
        return *this;
    }
    Reply& error(std::int16_t sqlcode, std::uint16_t position = 0, std::string_view param = {}, std::int16_t isam = 0);
    Reply& describe(std::uint16_t statementType, std::uint16_t id, const std::vector<ColumnDesc>& columns);
    Reply& done(std::uint32_t rows, std::uint32_t v1 = 0, std::uint32_t v2 = 0);
    Reply& doneExtra();
    Reply& tuple(const std::vector<std::uint8_t>& row);
    Reply& transactionStatus(std::uint16_t a = 0, std::uint16_t b = 0, std::uint16_t c = 0);
    Reply& fetchExtra(std::uint32_t value);
    Reply& end();
    Reply& exit();

    const std::vector<std::uint8_t>& bytes() const { return out_.data(); }

private:
    ByteWriter out_;
};

class Script {
public:
    struct Step {
        RequestMatch expect;  // checked; a mismatch is a script failure
        std::vector<std::uint8_t> reply;
        std::size_t splitChunk = 0;  // 0: one send
        std::int64_t delayMs = 0;
        std::int64_t closeAfter = -1;  // -1: keep the connection
    };

    // The next step's request must match (checked when it arrives).
    Script& onRequest(RequestMatch match);
    Script& reply(const Reply& reply);
    Script& reply(std::vector<std::uint8_t> bytes);
    // Faults of the last step.
    Script& split(std::size_t chunk);
    Script& delay(std::int64_t ms);
    Script& closeAfter(std::size_t bytes);
    // The next request matching `match` gets [13] with this sqlcode and [12], and takes no step.
    Script& sqlcodeOn(RequestMatch match, std::int16_t sqlcode);

    const std::vector<Step>& steps() const { return steps_; }
    const std::vector<Fault>& rules() const { return rules_; }
    bool empty() const { return steps_.empty() && rules_.empty(); }

    // The script file format; false with a message naming the line on a fault.
    static bool parse(std::string_view text, Script& out, std::string& error);
    static bool load(const std::string& path, Script& out, std::string& error);

private:
    RequestMatch pending_;
    std::vector<Step> steps_;
    std::vector<Fault> rules_;
};

}  // namespace ifxtest
