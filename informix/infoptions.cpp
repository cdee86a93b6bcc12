// informix/infoptions.cpp
//
// The driver's own keywords, read for every connect attempt after the framework's options:
// where the server is, which database, and how the session behaves. Each attempt gets a session
// of its own; one that an earlier attempt left behind is ended first, so a retried connect never
// leaves a socket open. A number that does not fit its field fails the connect.
#include <algorithm>
#include <iterator>

#include "foundation/zonumber.h"
#include "informix/infconn.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLIClientAPI.h"

namespace {
enum class Option : std::uint8_t {
    Database,
    HostName,
    PortNumber,
    ServerName,
    CancelDetectInterval,
    TruncateOversizedColumnValues,
    ShowAllTables,
    IntervalsSupported,
    TrimBlankFromIndexName,
    UseDelimitedIdentifier,
    EmulateCofC,
};

struct OptionRow {
    Option id;
    const char* longKey;
    const char* shortKey;
    const char* fallback;  // null: no default
};

constexpr OptionRow kOptions[] = {
    {Option::Database, "Database", "DB", nullptr},
    {Option::HostName, "HostName", "HOST", nullptr},
    {Option::PortNumber, "PortNumber", "PORT", nullptr},
    {Option::ServerName, "ServerName", "SRVR", nullptr},
    {Option::CancelDetectInterval, "CancelDetectInterval", "CDI", "0"},
    {Option::TruncateOversizedColumnValues, "TruncateOversizedColumnValues", "TOCV", "1"},
    {Option::ShowAllTables, "ShowAllTables", "SAT", "0"},
    {Option::IntervalsSupported, "IntervalsSupported", "INTSUP", "1"},
    {Option::TrimBlankFromIndexName, "TrimBlankFromIndexName", "TBFIN", "1"},
    {Option::UseDelimitedIdentifier, "UseDelimitedIdentifier", "UDI", "0"},
    {Option::EmulateCofC, "EmulateCofC", "ECOFC", "0"},
};

constexpr bool inReadingOrder()
{
    for (std::size_t i = 0; i < std::size(kOptions); ++i)
        if (static_cast<std::size_t>(kOptions[i].id) != i)
            return false;
    return true;
}
static_assert(inReadingOrder(), "one row per keyword, in the order they are read");

// The server keeps values that do not fit its cells; the driver says when it would cut them.
constexpr std::uint32_t kTruncateOversized = 0x200000;

// The attributes an alternate server entry gives: where it is and which database it serves.
constexpr BaseFailoverAttribute kFailoverAttributes[] = {
    {.longName = "HostName", .shortName = "HOST", .defaultValue = "", .optional = false},
    {.longName = "PortNumber", .shortName = "PORT", .defaultValue = "", .optional = false},
    {.longName = "ServerName", .shortName = "SRVR", .defaultValue = "", .optional = false},
    {.longName = "Database", .shortName = "DB", .defaultValue = "", .optional = false},
};

bool onUnlessZero(const std::string& text) { return text.empty() || text.front() != '0'; }

// The socket layer takes "host,port" apart at blanks and commas: a host holding one would name
// another port ("HOST={127.0.0.1,P}"), so a host is refused unless it is one word.
int checkHostName(const std::string& text)
{
    if (text.find_first_of(" \t\n,") == std::string::npos)
        return 0;
    postErrorMessage(kKindUnableToConnect, kMsgBadHostName)->addTextParam(text);
    return 1;
}

// A port is digits only, 1 to 65535: "Pxyz" or "12x" is no port, and a service name is never
// looked up.
int checkPortNumber(const std::string& text)
{
    std::uint32_t value = 0;
    bool digits = !text.empty();
    for (std::size_t i = 0; digits && i < text.size(); ++i) {
        digits = text[i] >= '0' && text[i] <= '9';
        value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(text[i] - '0'), 65536);
    }
    if (text.empty() || (digits && value >= 1 && value <= 65535))
        return 0;
    postErrorMessage(kKindUnableToConnect, kMsgBadPortNumber)->addTextParam(text);
    return 1;
}
}  // namespace

std::span<const BaseFailoverAttribute> InfConnection::failoverAttributes() const { return kFailoverAttributes; }

int InfConnection::readConnectOptions(ZoValueParser* parser)
{
    if (session_ && session_->isConnected())
        session_->closeSession();
    session_ = makeOrReport<SQLIClientAPI>();
    if (!session_)
        return 1;
    for (const OptionRow& row : kOptions) {
        BaseOptionValue value;
        if (getAttributeValue(parser, row.shortKey, row.longKey, row.fallback, value) != 0)
            return 1;
        const std::string& text = value.text;
        std::uint16_t number = 0;
        const bool numeric = row.id == Option::CancelDetectInterval || row.id == Option::TrimBlankFromIndexName ||
            row.id == Option::UseDelimitedIdentifier;
        if (numeric && textToUInt16(text, number) != 0)
            return 1;
        switch (row.id) {
        case Option::Database: databaseName_ = text; break;
        case Option::HostName:
            if (checkHostName(text) != 0)
                return 1;
            hostName_ = text;
            break;
        case Option::PortNumber:
            if (checkPortNumber(text) != 0)
                return 1;
            portNumber_ = text;
            break;
        case Option::ServerName: serverName_ = text; break;
        case Option::CancelDetectInterval: cancelDetectInterval_ = number; break;
        case Option::TruncateOversizedColumnValues:
            flags2_ = onUnlessZero(text) ? (flags2_ | kTruncateOversized) : (flags2_ & ~kTruncateOversized);
            break;
        case Option::ShowAllTables: showAllTables_ = text; break;
        case Option::IntervalsSupported:
            driverFlags_ =
                onUnlessZero(text) ? (driverFlags_ | kInfIntervalsSupported) : (driverFlags_ & ~kInfIntervalsSupported);
            break;
        case Option::TrimBlankFromIndexName: trimBlankFromIndexName_ = number; break;
        case Option::UseDelimitedIdentifier:
            delimitedIdentifiers_ = number != 0;
            session_->setDelimitedIdentifiers(delimitedIdentifiers_);
            break;
        case Option::EmulateCofC:
            emulateCofC_ = text;
            // The framework then builds positioned statements from the rows' keys.
            if (onUnlessZero(text))
                clearFlags(kConnPositionedUpdateOnServer | kConnPositionedDeleteOnServer);
            break;
        }
    }
    userName_ = logonId_;
    return 0;
}
