// testserver/tests/tsclient.h
//
// A minimal SQLI client for the server's own tests: a blocking socket, a request builder and a
// reader of reply elements. It is written from the byte layouts independently of the server's
// code (it includes nothing of testserver/ but the public server header in the tests), so a
// misreading on either side shows up as a failing test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tstest {

using Bytes = std::vector<std::uint8_t>;

// Builds request bytes, big-endian.
class Msg {
public:
    Msg& u16(std::uint16_t v);
    Msg& u32(std::uint32_t v);
    Msg& raw(const Bytes& b);
    Msg& text(std::string_view s);  // u16 n, n bytes, a 0 byte when n is odd
    Msg& term(std::string_view s);  // u16 n + 1, n bytes, a 0 byte
    const Bytes& bytes() const { return b_; }

private:
    Bytes b_;
};

struct LoginOptions {
    std::string user = "informix", password = "informix", server = "ol", database = "testdb";
    bool noDatabase = false;
    std::string locale;  // sent as DB_LOCALE when not empty
    bool delimitedIdentifiers = false;  // sent as DELIMIDENT=yes
};
Bytes loginPacket(const LoginOptions& o);
Bytes floatProbeRequest();

struct LoginReply {
    std::string banner;
    std::int16_t status = 0;
    std::uint32_t capability = 0;
};

// One reply element, as read by the test client.
struct Element {
    std::uint16_t code = 0;
    std::vector<std::int64_t> fields;  // numeric fields in order
    std::string text;  // error parameter, column names joined by '|'
    Bytes data;  // tuple bytes
};

class TestClient {
public:
    ~TestClient();
    bool connect(std::uint16_t port);
    bool send(const Bytes& b);
    bool sendOutOfBand();
    // Exactly n bytes within the timeout; false on end or timeout.
    bool receive(std::size_t n, Bytes& out, int timeoutMs = 5000);
    // True when the server closed the connection (within the timeout) without sending more.
    bool closedByServer(int timeoutMs = 5000);
    bool login(const LoginOptions& o, LoginReply& reply);
    // Reads reply elements up to and including END (or the first element after which the client
    // reads nothing: EXIT). False on a malformed reply, the end of the connection or a timeout.
    bool reply(std::vector<Element>& out, int timeoutMs = 5000);
    // All raw bytes received so far.
    const Bytes& received() const { return received_; }
    int fd() const { return fd_; }

private:
    bool u16(std::uint16_t& v);
    bool u32(std::uint32_t& v);
    int fd_ = -1;
    int timeoutMs_ = 5000;
    Bytes received_;
};

// Codes of the replies the tests look at.
enum : std::uint16_t {
    kDescribe = 8,
    kEnd = 12,
    kError = 13,
    kTuple = 14,
    kDone = 15,
    kFetchExtra = 25,
    kDoneExtra = 55,
    kExit = 56,
    kXaResult = 73,
    kTransactionStatus = 99,
};

std::vector<std::uint16_t> codes(const std::vector<Element>& elements);

}  // namespace tstest
