// informix/infxa.cpp
//
// The connection as the XA switch sees it: the open string the switch logs a session in from,
// and the registration of the connection's own session as the resource manager of an id. The
// open string holds the password, so it is never logged, and a refused one is wiped before it
// goes; its values are written as they are, so a value the switch would read differently is
// refused rather than carried.
#include <string_view>

#include "foundation/zomemory.h"
#include "framework/baseoptions.h"
#include "framework/basestmt.h"
#include "informix/infconn.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIXaResourceManager.h"

namespace {
constexpr std::size_t kOpenStringLimit = 511;

bool carriable(std::string_view value)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ';' || c == '=' || c == ' ' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}
}  // namespace

int InfConnection::buildXaOpenString(std::string& openString, std::string& modulePath)
{
    const std::string_view locale = session_ ? session_->locale() : std::string_view();
    const struct {
        const char* key;
        std::string_view value;
    } pieces[] = {{"DB", databaseName_}, {"RM", serverName_},   {"USER", logonId_},  {"PASSWD", password_},
                  {"HOST", hostName_},   {"PORT", portNumber_}, {"DBLOCALE", locale}};
    std::string text;
    for (const auto& piece : pieces) {
        // Every piece but the database's opens with ";", so a string without one starts with ";".
        const bool first = &piece == &pieces[0];
        if (piece.value.empty())
            continue;
        if (!carriable(piece.value)) {
            wipeSecret(text);
            postErrorMessage(kKindGeneralError, kMsgXaValueUnusable)->addTextParam(piece.key);
            return 1;
        }
        if (!first)
            text += ';';
        text.append(piece.key).append("=").append(piece.value);
    }
    text += ' ';
    if (text.size() > kOpenStringLimit) {
        wipeSecret(text);
        postErrorMessage(kKindGeneralError, kMsgXaOpenStringTooLong);
        return 1;
    }
    wipeSecret(openString);
    openString = std::move(text);
    modulePath = driverModulePath();
    return 0;
}

int InfConnection::registerXaResourceManager()
{
    if (!(flags() & kConnXaEnlists))
        return 0;
    std::unique_ptr<SQLIXaResourceManager> record = makeOrReport<SQLIXaResourceManager>();
    if (!record)
        return 0;
    if (xaResourceManager_)
        sqliRemoveXaResourceManager(xaResourceManager_.get());
    record->session = session_.get();
    record->rmid = xaResourceManagerId();
    record->ownedByConnection = true;
    xaResourceManager_ = std::move(record);
    sqliAddXaResourceManager(xaResourceManager_.get());
    return 0;
}

int InfConnection::resetAllStatements()
{
    for (BaseStatement* statement : statementsSnapshot())
        statement->releaseServerStatement(false);
    return 0;
}
