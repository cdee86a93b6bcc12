// testserver/tests/tsclient.cpp
//
// The test client's socket code and its reading of reply elements.
#include "tsclient.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tstest {

// Writes the high byte first whatever the host's byte order: 300 becomes 01 2c.
Msg& Msg::u16(std::uint16_t v)
{
    b_.push_back(static_cast<std::uint8_t>(v >> 8));
    b_.push_back(static_cast<std::uint8_t>(v & 0xFF));
    return *this;
}

// The high half goes first: 0x00010002 becomes 00 01 00 02.
Msg& Msg::u32(std::uint32_t v)
{
    u16(static_cast<std::uint16_t>(v >> 16));
    return u16(static_cast<std::uint16_t>(v & 0xFFFF));
}

Msg& Msg::raw(const Bytes& b)
{
    b_.insert(b_.end(), b.begin(), b.end());
    return *this;
}

// The length counts only the characters, while an odd length is followed by one zero byte to keep
// the next word aligned: "abc" becomes 00 03 61 62 63 00.
Msg& Msg::text(std::string_view s)
{
    u16(static_cast<std::uint16_t>(s.size()));
    b_.insert(b_.end(), s.begin(), s.end());
    if (s.size() % 2)
        b_.push_back(0);
    return *this;
}

// Unlike text(), the length includes the closing zero byte and nothing is padded: "abc" becomes 00
// 04 61 62 63 00, and an empty string becomes 00 01 00.
Msg& Msg::term(std::string_view s)
{
    u16(static_cast<std::uint16_t>(s.size() + 1));
    b_.insert(b_.end(), s.begin(), s.end());
    b_.push_back(0);
    return *this;
}

Bytes loginPacket(const LoginOptions& o)
{
    static const Bytes blockA = {0x01, 0x3c, 0x00, 0x00, 0x00, 0x64, 0x00, 0x65, 0x00, 0x00, 0x00, 0x3d, 0x00,
                                 0x06, 0x49, 0x45, 0x45, 0x45, 0x49, 0x00, 0x00, 0x6c, 0x73, 0x71, 0x6c, 0x65,
                                 0x78, 0x65, 0x63, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x39, 0x2e, 0x32,
                                 0x30, 0x31, 0x00, 0x00, 0x0c, 0x52, 0x44, 0x53, 0x23, 0x52, 0x30, 0x30, 0x30,
                                 0x30, 0x30, 0x30, 0x00, 0x00, 0x05, 0x73, 0x71, 0x6c, 0x69, 0x00, 0x00, 0x00,
                                 0x01, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    static const Bytes blockB = {0x6f, 0x6c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x3d, 0x74, 0x6c, 0x69, 0x74, 0x63, 0x70, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x01, 0x00, 0x68, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x03};
    static const std::pair<const char*, const char*> pairs[] = {
        {"IFX_UPDDESC", "1"}, {"SKINHIBIT", "0"}, {"SINGLELEVEL", "no"}, {"LKNOTIFY", "yes"}, {"SKSHOW", "0"},
        {"SKALL", "0"},       {"LOCKDOWN", "no"}, {"DBDATE", "MDY4/"},   {"NODEFDAC", "no"},  {"DBPATH", "."}};
    Msg m;
    // The leading zero word keeps room for the packet length, which is known only at the end.
    m.u16(0).raw(blockA).term(o.user).term(o.password).raw(blockB).term(o.server);
    // No database is a bare zero length. An empty name through term() would send length 1 and a
    // zero byte instead.
    if (o.noDatabase)
        m.u16(0);
    else
        m.term(o.database);
    // The last word is the number of name and value pairs that follow. The 10 must match the pairs
    // array, and each optional setting adds one: with a locale and delimited identifiers it is 12.
    m.u32(0).u32(0).u16(106).u16(
        static_cast<std::uint16_t>(10 + (o.locale.empty() ? 0 : 1) + (o.delimitedIdentifiers ? 1 : 0)));
    for (const auto& [name, value] : pairs)
        m.term(name).term(value);
    if (!o.locale.empty())
        m.term("DB_LOCALE").term(o.locale);
    if (o.delimitedIdentifiers)
        m.term("DELIMIDENT").term("yes");
    m.u16(127);
    Bytes b = m.bytes();
    // The length covers the whole packet, these two bytes included.
    b[0] = static_cast<std::uint8_t>(b.size() >> 8);
    b[1] = static_cast<std::uint8_t>(b.size() & 0xFF);
    return b;
}

// One request that prepares the statement, names a cursor and fetches the row, closed by a single
// 12, so one reply answers all of it. The statement has 60 characters and needs no padding;
// "floatcursor" has 11 and gets one byte.
Bytes floatProbeRequest()
{
    return Msg()
        .u16(1)
        .u16(0)
        .text("select 1::smallfloat from informix.systables where tabid = 1")
        .u16(111)
        .u16(49)
        .u16(3)
        .text("floatcursor")
        .u16(6)
        .u16(9)
        .u16(128)
        .u16(0)
        .u16(11)
        .u16(12)
        .bytes();
}

TestClient::~TestClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Reaches only servers on the loopback address. A socket whose connection failed stays in fd_, and
// the destructor closes it.
bool TestClient::connect(std::uint16_t port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// A partial write counts as failure and is not continued. MSG_NOSIGNAL turns a connection closed
// by the peer into an error return; otherwise SIGPIPE would end the test process.
bool TestClient::send(const Bytes& b)
{
    return ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
}

// Sends one byte as TCP urgent data, which the server can notice apart from the normal stream
// while a request is running.
bool TestClient::sendOutOfBand()
{
    std::uint8_t zero = 0;
    return ::send(fd_, &zero, 1, MSG_OOB | MSG_NOSIGNAL) == 1;
}

// Reads exactly n bytes or fails. The timeout applies to each wait for data, not to the whole
// read, and n of zero succeeds without touching the socket. On failure out keeps the bytes that
// did arrive.
bool TestClient::receive(std::size_t n, Bytes& out, int timeoutMs)
{
    out.clear();
    while (out.size() < n) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        std::uint8_t buf[65536];
        // Never asks for more than is still missing, so bytes of the next answer stay in the
        // socket for the next call.
        std::size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
        ssize_t got = ::recv(fd_, buf, want, 0);
        if (got <= 0)
            return false;
        out.insert(out.end(), buf, buf + got);
        // Keeps a copy for the whole connection; received() hands it out for comparing
        // conversations.
        received_.insert(received_.end(), buf, buf + got);
    }
    return true;
}

// True only when the stream ends with nothing left to read. A leftover byte gives false, and so
// does a timeout. A reset counts as closed, since the server may close before it has read
// everything that was sent.
bool TestClient::closedByServer(int timeoutMs)
{
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    std::uint8_t b;
    ssize_t got = ::recv(fd_, &b, 1, 0);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

// Waits with timeoutMs_, which reply() sets from its argument, and leaves v unchanged on failure.
bool TestClient::u16(std::uint16_t& v)
{
    Bytes b;
    if (!receive(2, b, timeoutMs_))
        return false;
    v = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    return true;
}

bool TestClient::u32(std::uint32_t& v)
{
    std::uint16_t hi = 0, lo = 0;
    if (!u16(hi) || !u16(lo))
        return false;
    v = static_cast<std::uint32_t>(hi) << 16 | lo;
    return true;
}

// Reads the login reply field by field, skipping the fixed blocks and the two strings after the
// banner. True means that the reply was complete, not that the login was accepted.
bool TestClient::login(const LoginOptions& o, LoginReply& r)
{
    if (!send(loginPacket(o)))
        return false;
    std::uint16_t length = 0, n = 0, status = 0;
    Bytes skip, text;
    if (!u16(length) || !receive(34, skip) || !u16(n) || !receive(n, text))
        return false;
    r.banner.assign(text.begin(), text.end());
    for (int i = 0; i < 2; ++i)
        if (!u16(n) || !receive(n, skip))
            return false;
    if (!receive(50, skip) || !u16(status) || !u32(r.capability))
        return false;
    // The status is signed on the wire: fc49 becomes -951.
    r.status = static_cast<std::int16_t>(status);
    return true;
}

// Elements carry no length, so each code needs its exact layout here; one wrong size would shift
// everything after it. An unknown code therefore fails at once. On failure out holds the elements
// read so far.
bool TestClient::reply(std::vector<Element>& out, int timeoutMs)
{
    timeoutMs_ = timeoutMs;
    out.clear();
    // Reads a string with its length in front. An odd length has one more byte on the wire that is
    // read and dropped: for length 3 it takes 4 bytes and keeps 3.
    auto padded = [&](std::string& s) {
        std::uint16_t n = 0;
        Bytes b;
        if (!u16(n) || !receive(n + (n & 1u), b, timeoutMs_))
            return false;
        s.assign(b.begin(), b.begin() + n);
        return true;
    };
    for (;;) {
        Element e;
        std::uint16_t a = 0, c = 0, d = 0;
        std::uint32_t x = 0, y = 0, z = 0;
        if (!u16(e.code))
            return false;
        switch (e.code) {
        case kDescribe: {
            std::uint16_t type = 0, id = 0, size = 0, columns = 0, names = 0;
            if (!u16(type) || !u16(id) || !u32(x) || !u16(size) || !u16(columns) || !u16(names))
                return false;
            e.fields = {type, id, x, size, columns, names};
            for (int i = 0; i < columns; ++i) {
                std::uint16_t nameOffset = 0, word = 0, unused = 0;
                std::uint32_t offset = 0, xid = 0, source = 0, length = 0;
                std::string owner, typeName;
                if (!u16(nameOffset) || !u32(offset) || !u16(word) || !u32(xid) || !padded(owner) ||
                    !padded(typeName) || !u16(unused) || !u16(unused) || !u32(source) || !u32(length))
                    return false;
                // Seven values per column, so column i starts at fields[6 + 7 * i]. The owner and
                // type name are kept only as the sum of their lengths, which is zero just when
                // both are empty.
                e.fields.insert(e.fields.end(),
                                {nameOffset, offset, word, xid,
                                 static_cast<std::int64_t>(owner.size() + typeName.size()), source, length});
            }
            Bytes table;
            if (!receive(names + (names & 1u), table, timeoutMs_))
                return false;
            // names is the size of the name table in bytes. Its zero bytes become '|', so a table
            // with the names a and b reads "a|b|".
            for (std::size_t i = 0; i < names; ++i)
                e.text.push_back(table[i] ? static_cast<char>(table[i]) : '|');
            break;
        }
        case kDone:
            if (!u16(a) || !u32(x) || !u32(y) || !u32(z))
                return false;
            e.fields = {a, x, y, z};
            break;
        case kDoneExtra:
            if (!u32(x) || !u32(y))
                return false;
            e.fields = {x, y};
            break;
        case kTuple:
            if (!u16(a) || !u32(x) || !receive(x + (x & 1u), e.data, timeoutMs_))
                return false;
            // Drops the padding byte of an odd-sized tuple, so data has exactly the announced
            // size.
            e.data.resize(x);
            e.fields = {a, x};
            break;
        case kError:
            if (!u16(a) || !u16(c) || !u16(d) || !padded(e.text))
                return false;
            // The first two words are signed, the third is not: ff31 0000 0005 gives -207, 0 and
            // 5.
            e.fields = {static_cast<std::int16_t>(a), static_cast<std::int16_t>(c), d};
            break;
        case kTransactionStatus:
            if (!u16(a) || !u16(c) || !u16(d))
                return false;
            e.fields = {a, c, d};
            break;
        case kFetchExtra:
            if (!u32(x))
                return false;
            e.fields = {x};
            break;
        case kXaResult:
            if (!u16(a))
                return false;
            e.fields = {static_cast<std::int16_t>(a)};
            break;
        case kEnd:
        // The only way to return true, so a successful reply has at least one element and ends
        // with kEnd or kExit.
        case kExit: out.push_back(e); return true;
        default: return false;
        }
        out.push_back(std::move(e));
    }
}

// Reduces a reply to its element codes, so a test can compare the order of elements in one check.
std::vector<std::uint16_t> codes(const std::vector<Element>& elements)
{
    std::vector<std::uint16_t> out;
    for (const Element& e : elements)
        out.push_back(e.code);
    return out;
}

}  // namespace tstest
