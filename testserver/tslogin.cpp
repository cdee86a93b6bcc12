// testserver/tslogin.cpp
//
// Login packet parsing and the login reply. The reply carries exactly the fields the client
// reads and nothing after the capability word: bytes beyond it would be taken as the start of
// the next reply. The fields the client skips are zeros, and the two texts after the banner name
// this server; none of them is known to match a real server.
#include "testserver/tslogin.h"

#include <cctype>

#include "testserver/tscodes.h"

namespace ifxtest {

namespace {

// Lengths of the two blocks parseLoginPacket steps over unread: the first stands before the user
// name, the second between the password and the server name.
constexpr std::size_t kBlockA = 77;
constexpr std::size_t kBlockB = 32;

// Reads the packet front to back. pos_ never passes the end of raw_, and the bounds checks rely on
// that: they subtract pos_ from the size, which cannot wrap and, unlike pos_ + n, cannot overflow.
class PacketCursor {
public:
    explicit PacketCursor(const std::vector<std::uint8_t>& raw) : raw_(raw) {}
    bool skip(std::size_t n)
    {
        if (raw_.size() - pos_ < n)
            return false;
        pos_ += n;
        return true;
    }
    bool u16(std::uint16_t& v)
    {
        if (raw_.size() - pos_ < 2)
            return false;
        v = loadU16(raw_.data() + pos_);
        pos_ += 2;
        return true;
    }
    // Terminated text: u16 n + 1, n bytes, a 0 byte. A length of 0 is "no text" (present=false).
    bool terminated(std::string& out, bool* present = nullptr, std::size_t* at = nullptr)
    {
        // "abc" arrives as length 4, the three letters and a 0 byte, and out receives 3
        // characters. An empty text has length 1.
        std::uint16_t n = 0;
        if (!u16(n))
            return false;
        if (present)
            *present = n != 0;
        // Only a caller that asks for present accepts a missing text; for the others a length of 0
        // is an error. out is left as it was.
        if (n == 0)
            return present != nullptr;
        // n is at least 1 here, and the size is tested first, so the look at the last byte stays
        // inside the packet.
        if (raw_.size() - pos_ < n || raw_[pos_ + n - 1] != 0)
            return false;
        if (at)
            *at = pos_;
        out.assign(reinterpret_cast<const char*>(raw_.data() + pos_), n - 1u);
        pos_ += n;
        return true;
    }
    std::size_t position() const { return pos_; }

private:
    // A reference, so the packet has to outlive the cursor.
    const std::vector<std::uint8_t>& raw_;
    std::size_t pos_ = 0;
};

}  // namespace

std::string LoginPacket::env(const std::string& name) const
{
    // The first pair with the name wins if the client sent it twice. An absent name and an empty
    // value look the same to the caller.
    for (const auto& [key, value] : environment)
        if (key == name)
            return value;
    return {};
}

ReadStatus readLoginPacket(SocketReader& in, std::vector<std::uint8_t>& raw)
{
    std::uint16_t total = 0;
    if (ReadStatus s = in.u16(total); s != ReadStatus::Ok)
        return s;
    // The total counts its own two bytes, so a total of 300 leaves 298 to read. Anything below 2
    // would wrap the subtraction below.
    if (total < 2)
        return ReadStatus::TooLarge;
    if (ReadStatus s = in.skip(total - 2u); s != ReadStatus::Ok)
        return s;
    // Has to include the length field, because parseLoginPacket reads it again and compares it
    // with the size of raw.
    raw = in.takeRaw();
    return ReadStatus::Ok;
}

bool parseLoginPacket(const std::vector<std::uint8_t>& raw, LoginPacket& out, std::string& why)
{
    out = LoginPacket{};
    PacketCursor c(raw);
    std::uint16_t total = 0;
    if (!c.u16(total) || total != raw.size()) {
        why = "the packet length does not match its bytes";
        return false;
    }
    // The calls run in the order of the fields on the wire and stop at the first failure. Only the
    // database may be missing. The password's offset is kept for maskedLoginPacket.
    if (!c.skip(kBlockA) || !c.terminated(out.user) || !c.terminated(out.password, nullptr, &out.passwordOffset) ||
        !c.skip(kBlockB) || !c.terminated(out.serverName) || !c.terminated(out.database, &out.hasDatabase) ||
        !c.skip(8)) {
        why = "the packet ends inside its fixed part";
        return false;
    }
    std::uint16_t code = 0, pairs = 0;
    if (!c.u16(code) || code != static_cast<std::uint16_t>(Code::LoginEnvironment) || !c.u16(pairs)) {
        why = "the environment element is missing";
        return false;
    }
    // A count larger than the packet holds does no harm: each pair uses up bytes, so the loop ends
    // with an error where they run out.
    for (std::size_t i = 0; i < pairs; ++i) {
        std::string name, value;
        if (!c.terminated(name) || !c.terminated(value)) {
            why = "an environment pair is cut";
            return false;
        }
        out.environment.emplace_back(std::move(name), std::move(value));
    }
    // Bytes after the end code are refused as well, since the cursor must stand exactly at the
    // end.
    if (!c.u16(code) || code != static_cast<std::uint16_t>(Code::LoginEnd) || c.position() != raw.size()) {
        why = "the packet does not end with its end code";
        return false;
    }
    return true;
}

std::vector<std::uint8_t> maskedLoginPacket(const std::vector<std::uint8_t>& raw, const LoginPacket& packet)
{
    std::vector<std::uint8_t> masked = raw;
    // The offset counts from the start of the packet, so raw must be the one that packet was
    // parsed from. The length stays unchanged.
    for (std::size_t i = 0; i < packet.password.size() && packet.passwordOffset + i < masked.size(); ++i)
        masked[packet.passwordOffset + i] = '*';
    return masked;
}

void writeLoginReply(ByteWriter& out, const std::string& banner, std::int16_t status, std::uint32_t capability)
{
    static const std::string kHost = "localhost";
    static const std::string kName = "ifxtestd";
    // out may already hold bytes, so the length is measured from here.
    std::size_t start = out.size();
    out.u16(0);  // total length, patched below
    out.zeros(34);
    out.unpadded(banner);
    out.unpadded(kHost);
    out.unpadded(kName);
    out.zeros(50);
    out.s16(status);
    out.u32(capability);
    // The count includes the length field itself, as in the client's packet.
    out.patchU16(start, static_cast<std::uint16_t>(out.size() - start));
}

std::string expandBanner(const std::string& banner)
{
    if (banner.empty())
        return "SQLI Test Server Version 9.40.TC1";
    // A banner counts as a bare version when it starts with a digit and has only letters, digits
    // and dots; other texts are returned unchanged. The casts are needed because isdigit and
    // isalnum are undefined for negative char values.
    bool versionOnly = std::isdigit(static_cast<unsigned char>(banner[0])) != 0;
    for (char ch : banner)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.')
            versionOnly = false;
    if (!versionOnly)
        return banner;
    std::size_t dots = 0;
    for (char ch : banner)
        dots += ch == '.';
    // "9.40" has one dot and becomes "SQLI Test Server Version 9.40.TC1"; "9.40.FC2" has two and
    // gets only the prefix.
    return "SQLI Test Server Version " + banner + (dots < 2 ? ".TC1" : "");
}

}  // namespace ifxtest
