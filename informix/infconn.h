// informix/infconn.h
//
// InfConnection: the Informix form of BaseConnection. Beside the driver's hooks it holds what
// the connect learns of the server (its version, the database's transaction mode, the
// isolation in force) and what the information answers and the driver's attributes read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/baseconn.h"
#include "informix/infversion.h"

enum InfDriverFlag : std::uint32_t {
    kInfServer9 = 0x2,                // logged in to a server of version 9 or later
    kInfImplicitTransactions = 0x4,   // the database starts its transactions itself (ANSI mode)
    kInfIntervalsSupported = 0x80,
};

// The Informix isolation levels, in the server's own numbering.
enum class InfIsolation : std::int32_t { DirtyRead = 0, CommittedRead = 1, CursorStability = 2, RepeatableRead = 3 };

// The driver's SQLGetInfo table and its version text (SQL_DRIVER_VER, getFileVersionString).
const InfoTable& infInfoTable();
extern const char kInfFileVersion[];

class InfConnection : public BaseConnection {
public:
    // The scalar functions the escape translation writes for each {fn} family.
    static constexpr std::uint32_t kStringFunctions = 0x419;
    static constexpr std::uint32_t kNumericFunctions = 0xD8EFDF;
    static constexpr std::uint32_t kTimeDateFunctions = 0x612F;

    explicit InfConnection(BaseEnv& environment);
    ~InfConnection() override;

    BaseStatement* allocateStatement() override;
    std::string loadDriverString(std::uint32_t id) override;
    // Ends the SQLI session; the session work fills it (there is none to end yet).
    int releaseSession() override;

    // ---- Information and attributes (infinfo.cpp, infattr.cpp)
    int getDriverInfo(SQLUSMALLINT infoType, InfoAnswer& answer) override;
    int isFunctionSupported(SQLUSMALLINT functionId, bool& supported) override;
    bool isRawBinaryType(SQLSMALLINT sqlType) override;
    int getConnectionOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength, SQLINTEGER* stringLength) override;
    int setConnectionOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override;
    // Sends "set isolation" to the session: 0, or 1 after posting the server's errors. The
    // session work fills it; until then no level can be sent.
    virtual int setServerIsolation(InfIsolation level);
    // SQL_ATTR_CURRENT_CATALOG on a live connection; the connect work fills it.
    virtual int changeDatabase(std::string_view name);

    // What the connect records once the login succeeded. The version sets kInfServer9 for every
    // server of version 9 or later; the database mode decides the isolation in force (repeatable
    // read in a database that starts its transactions itself, committed read otherwise).
    void setServerVersion(const InfServerVersion& version);
    void setDatabaseMode(bool implicitTransactions);
    const InfServerVersion& serverVersion() const { return serverVersion_; }
    std::uint32_t driverFlags() const { return driverFlags_; }
    InfIsolation isolationLevel() const { return isolationLevel_; }

protected:
    InfServerVersion serverVersion_;
    std::uint32_t driverFlags_ = 0;
    InfIsolation isolationLevel_ = InfIsolation::DirtyRead;
    bool delimitedIdentifiers_ = false;  // UseDelimitedIdentifier: names quoted with '"'
    std::string serverName_;             // ServerName
    std::string userName_;               // the LogonID the connect used
};
