// testserver/tslogin.h
//
// The login exchange: the client's login packet (u16 total length first, terminated texts, the
// environment pairs, LOGIN_END last) and the server's login reply (banner, status, capability).
// The packet is parsed strictly: a length that does not match, a text without its 0 byte or a
// missing end code makes the packet malformed.
//
// What a login is allowed to do is decided by the session (tssession.cpp); this is layout only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testserver/tswire.h"

namespace ifxtest {

struct LoginPacket {
    std::string user, password, serverName, database;
    bool hasDatabase = false;  // false: the packet carried u16 0 in place of the database
    std::vector<std::pair<std::string, std::string>> environment;
    std::size_t passwordOffset = 0;  // where the password's bytes sit in the raw packet
    std::string env(const std::string& name) const;  // "" when absent
};

// Reads the whole packet (its u16 length first) into raw.
ReadStatus readLoginPacket(SocketReader& in, std::vector<std::uint8_t>& raw);

// Parses a packet read by readLoginPacket; false with a reason when it is malformed.
bool parseLoginPacket(const std::vector<std::uint8_t>& raw, LoginPacket& out, std::string& why);

// The packet with every byte of the password replaced by '*', for the trace and script checks.
std::vector<std::uint8_t> maskedLoginPacket(const std::vector<std::uint8_t>& raw, const LoginPacket& packet);

// The login reply; status 0 logs the client in, a negative sqlcode refuses it.
void writeLoginReply(ByteWriter& out, const std::string& banner, std::int16_t status, std::uint32_t capability);

// "9.40" or "11.70.UC2" alone becomes a whole banner; any other text is used as it stands.
std::string expandBanner(const std::string& banner);

}  // namespace ifxtest
