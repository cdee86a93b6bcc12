// sqli/SQLILogin.cpp
//
// Logging a session in: the login packet (fixed client blocks, the login values in the
// terminated text form, the environment pairs), its reply (banner, status, capability word) and
// the float probe that follows. The packet's first field is its own 16-bit length, so values
// that would make it longer are refused before anything is sent, never wrapped; the password
// travels as a secret text that the packet log masks.
#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>

#include "foundation/zomemory.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "sqli/SQLIOpenString.h"

namespace {
// The client's fixed blocks: block A names the float format "IEEEI", "sqlexec", the client
// version "9.201", "RDS#R000000" and "sqli"; block B names "ol" and the protocol "tlitcp".
constexpr std::uint8_t kBlockA[] = {
    0x01, 0x3c, 0x00, 0x00, 0x00, 0x64, 0x00, 0x65, 0x00, 0x00, 0x00, 0x3d, 0x00, 0x06, 0x49, 0x45,
    0x45, 0x45, 0x49, 0x00, 0x00, 0x6c, 0x73, 0x71, 0x6c, 0x65, 0x78, 0x65, 0x63, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x06, 0x39, 0x2e, 0x32, 0x30, 0x31, 0x00, 0x00, 0x0c, 0x52, 0x44, 0x53, 0x23,
    0x52, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x00, 0x00, 0x05, 0x73, 0x71, 0x6c, 0x69, 0x00, 0x00,
    0x00, 0x01, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
};
constexpr std::uint8_t kBlockB[] = {
    0x6f, 0x6c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3d, 0x74, 0x6c, 0x69, 0x74,
    0x63, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x68, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x03,
};
static_assert(sizeof kBlockA == 77 && sizeof kBlockB == 32);

struct EnvironmentPair {
    std::string_view name, value;
};
constexpr EnvironmentPair kEnvironment[] = {
    {"IFX_UPDDESC", "1"}, {"SKINHIBIT", "0"}, {"SINGLELEVEL", "no"}, {"LKNOTIFY", "yes"}, {"SKSHOW", "0"},
    {"SKALL", "0"},       {"LOCKDOWN", "no"}, {"DBDATE", "MDY4/"},   {"NODEFDAC", "no"},  {"DBPATH", "."},
};
constexpr EnvironmentPair kDelimident = {"DELIMIDENT", "yes"};
constexpr std::string_view kLocaleName = "DB_LOCALE";

// A text in the terminated form: u16 n + 1, n bytes, a 0 byte.
constexpr std::size_t formLength(std::string_view text) { return text.size() + 3; }

constexpr std::size_t pairsLength()
{
    std::size_t total = 0;
    for (const EnvironmentPair& pair : kEnvironment)
        total += formLength(pair.name) + formLength(pair.value);
    return total;
}
// Length field, the blocks, two u32 0, the environment code and count, the pairs, the end code.
constexpr std::size_t kFixedLength = 2 + sizeof kBlockA + sizeof kBlockB + 8 + 4 + pairsLength() + 2;
static_assert(kFixedLength + 4 * 3 == 294, "the packet of four empty texts");

constexpr std::size_t kPacketLimit = 65535;
constexpr std::size_t kReplyTextSize = 1024;
constexpr std::int32_t kDatabaseNameSqlcode = -354;
constexpr std::int32_t kKeepPacketLog = -1;

void putPair(SQLICommunication& comm, const EnvironmentPair& pair)
{
    comm.putStringNul(pair.name);
    comm.putStringNul(pair.value);
}

bool keep(SQLIKeptText& kept, const char* text) { return kept.assign(text ? text : ""); }
}  // namespace

// ---- The packet and its reply

std::size_t SQLIClientAPI::loginPacketLength(bool withDatabase) const
{
    std::size_t total = kFixedLength + formLength(user_.view()) + formLength(password_.view()) +
        formLength(server_.view()) + (withDatabase ? formLength(database_.view()) : 2);
    if (delimitedIdentifiers_)
        total += formLength(kDelimident.name) + formLength(kDelimident.value);
    if (!locale_.empty())
        total += formLength(kLocaleName) + formLength(locale_.view());
    return total;
}

void SQLIClientAPI::writeLoginPacket(bool withDatabase)
{
    const bool withLocale = !locale_.empty();
    const std::size_t total = loginPacketLength(withDatabase);
    comm_.startRequest();
    if (total > kPacketLimit) {
        comm_.fail(static_cast<SQLIResult>(kMsgSqliTextTooLong));
        return;
    }
    const std::uint16_t pairs =
        static_cast<std::uint16_t>(std::size(kEnvironment) + (delimitedIdentifiers_ ? 1 : 0) + (withLocale ? 1 : 0));

    comm_.putU16(static_cast<std::uint16_t>(total));
    comm_.putBytes(kBlockA, sizeof kBlockA);
    comm_.putStringNul(user_.view());
    comm_.putSecretStringNul(password_.view());
    comm_.putBytes(kBlockB, sizeof kBlockB);
    comm_.putStringNul(server_.view());
    if (withDatabase)
        comm_.putStringNul(database_.view());
    else
        comm_.putU16(0);
    comm_.putU32(0);
    comm_.putU32(0);
    comm_.putU16(sqliCode(SQLI_MSG_LOGIN_ENVIRONMENT));
    comm_.putU16(pairs);
    for (const EnvironmentPair& pair : kEnvironment)
        putPair(comm_, pair);
    if (delimitedIdentifiers_)
        putPair(comm_, kDelimident);
    if (withLocale)
        putPair(comm_, EnvironmentPair{kLocaleName, locale_.view()});
    comm_.putU16(sqliCode(SQLI_MSG_LOGIN_END));
    assert(!comm_.ok() || comm_.end() == total);
}

SQLIResult SQLIClientAPI::readLoginReply()
{
    char text[kReplyTextSize];
    comm_.skip(2 + 34);
    // The banner and two more texts, each without a pad byte.
    bannerLength_ = std::min(comm_.getStringNoPad(text, sizeof text), kBannerLimit);
    std::memcpy(banner_, text, bannerLength_);
    banner_[bannerLength_] = '\0';
    comm_.getStringNoPad(nullptr, 0);
    comm_.getStringNoPad(nullptr, 0);
    comm_.skip(50);
    const auto status = static_cast<std::int16_t>(comm_.getU16());
    // A refused login ends with its status; the capability word follows an accepted one only.
    const std::uint32_t capability = status < 0 ? 0 : comm_.getU32();
    if (!comm_.ok())
        return failLogin(comm_.status(), true);
    if (status < 0) {
        addServerError(status, 0, user_.view());
        return failLogin(status, false);
    }
    capability_ = (capability & 0x2) != 0;
    version_ = SQLIServerVersion::fromBanner(serverBanner());
    return SQLI_OK;
}

// Every failure after the connect leaves the socket closed and the buffer released.
SQLIResult SQLIClientAPI::failLogin(SQLIResult rc, bool record)
{
    // A login that ran out of time is the caller's to name; it files nothing.
    if (record && rc != SQLI_TIMEOUT)
        addError(kMsgSqliProtocol);
    comm_.releaseBuffer();
    socket_.setRaiseErrors(false);
    socket_.close();
    socket_.setRaiseErrors(true);
    return rc;
}

SQLIResult SQLIClientAPI::connectAndLogIn(bool withDatabase, std::int32_t packetLogLevel)
{
    // The length field would wrap: such a login is refused before anything is sent.
    if (loginPacketLength(withDatabase) > kPacketLimit) {
        addError(kMsgSqliTextTooLong);
        return static_cast<SQLIResult>(kMsgSqliTextTooLong);
    }
    if (packetLogLevel >= 0)
        socket_.setPacketLog(static_cast<std::uint16_t>(packetLogLevel));
    // The "host,port" address; the socket limits each part.
    const std::size_t size = host_.view().size() + port_.view().size() + 2;
    const ZoBlock<char> block = allocBlockOrReport<char>(size);
    char* const address = block.get();
    if (!address)
        return SQLI_NO_MEMORY;
    std::memcpy(address, host_.c_str(), host_.view().size());
    address[host_.view().size()] = ',';
    std::memcpy(address + host_.view().size() + 1, port_.c_str(), port_.view().size() + 1);
    socket_.setConnectTimeout(loginTimeout_);
    if (loginTimeout_ != 0)
        socket_.setReceiveDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(loginTimeout_));
    const std::int32_t connected = socket_.connect(address);
    if (connected == ZoSock::kTimeout) {
        socket_.clearReceiveDeadline();
        return SQLI_TIMEOUT;
    }
    // The socket named the address and the system's reason (08001); a record of the session's
    // own would stand in front of it with less to say. Only a socket told to post nothing needs one.
    if (connected != ZoSock::kOk) {
        if (!socket_.raiseErrors())
            addError(kMsgSqliConnect);
        return connected;
    }

    if (SQLIResult rc = comm_.allocateBuffer(); rc != SQLI_OK)
        return failLogin(rc, false);
    comm_.setSocket(&socket_);
    writeLoginPacket(withDatabase);
    if (SQLIResult rc = comm_.flushRequest(false); rc != SQLI_OK)
        return failLogin(rc, true);
    if (SQLIResult rc = readLoginReply(); rc != SQLI_OK)
        return rc;
    comm_.discardReply();
    return SQLI_OK;
}

// ---- Login from values and from an XA open string

SQLIResult SQLIClientAPI::login(const char* host, const char* port, const char* server, const char* database,
                                const char* user, const char* password, const char* locale,
                                std::uint16_t packetLogLevel)
{
    ZoLockGuard guard(lock_);
    forgetLogin();
    // A longer name would have to be cut, and the session would then open another database.
    if (database && std::strlen(database) > kDatabaseNameLimit) {
        addServerError(kDatabaseNameSqlcode, 0, database);
        return kDatabaseNameSqlcode;
    }
    if (!host || !port) {
        addError(kMsgSqliConnect);
        return static_cast<SQLIResult>(kMsgSqliConnect);
    }
    if (!keep(host_, host) || !keep(port_, port) || !keep(server_, server) || !keep(database_, database) ||
        !keep(user_, user) || !keep(password_, password) || !keep(locale_, locale))
        return SQLI_NO_MEMORY;
    SQLIResult rc = connectAndLogIn(true, packetLogLevel);
    // A session that logged in but cannot answer the probe (hung up, garbled) does not work.
    if (rc == SQLI_OK && probeFloatOrder() != SQLI_OK)
        rc = failLogin(socket_.receiveDeadlinePassed() ? SQLI_TIMEOUT : SQLI_PROTOCOL_ERROR, true);
    // Later requests wait as the owner's read timeout says.
    socket_.clearReceiveDeadline();
    return rc;
}

SQLIResult SQLIClientAPI::openSession(const char* openString)
{
    ZoLockGuard guard(lock_);
    if (openString) {
        SQLIOpenString values;
        if (!values.parse(openString))
            return SQLI_PROTOCOL_ERROR;
        const struct {
            const std::optional<std::string_view>& given;
            SQLIKeptText& kept;
        } kSlots[] = {{values.database, database_}, {values.server, server_}, {values.host, host_},
                      {values.port, port_},         {values.user, user_},     {values.password, password_},
                      {values.locale, locale_}};
        for (const auto& slot : kSlots)
            if (slot.given && !slot.kept.assign(*slot.given))
                return SQLI_NO_MEMORY;
    }
    // An empty password is a password; the other values cannot be empty.
    if (host_.empty() || port_.empty() || server_.empty() || user_.empty() || database_.empty() || !password_.isSet())
        return SQLI_NO_MEMORY;
    forgetServer();
    const SQLIResult rc = connectAndLogIn(false, kKeepPacketLog);
    socket_.clearReceiveDeadline();
    return rc;
}
