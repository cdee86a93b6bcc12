// informix/infattr.cpp
//
// The connection attributes the Informix driver answers itself: the current catalog (the
// database), the isolation level and the private attribute kInfAttrCursorStability, which
// switches committed read to cursor stability and back. The isolation in force is known once the
// login has told the database's mode; a change is sent to the server only when the level really
// changes, and cursor stability is sent as cursor stability, so what the attribute reads back is
// what the server runs.
#include "framework/basestring.h"
#include "informix/infconn.h"
#include "sqli/SQLIClientAPI.h"

void InfConnection::setServerVersion(const SQLIServerVersion& version)
{
    serverVersion_ = version;
    if (version.atLeast(9, 0))
        driverFlags_ |= kInfServer9;
}

void InfConnection::setDatabaseMode(bool implicitTransactions)
{
    if (implicitTransactions)
        driverFlags_ |= kInfImplicitTransactions;
    else
        driverFlags_ &= ~kInfImplicitTransactions;
    isolationLevel_ = implicitTransactions ? InfIsolation::RepeatableRead : InfIsolation::CommittedRead;
}

int InfConnection::getConnectionOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                       SQLINTEGER* stringLength)
{
    if (attribute == SQL_ATTR_CURRENT_CATALOG) {
        if (!isConnected()) {
            postError(kKindNotConnected);
            return 1;
        }
        // A buffer of no length receives nothing, though the length and the warning still come.
        BaseOutString(value, bufferLength, stringLength).setText(databaseName_, narrowEncoding());
        return 0;
    }
    if (attribute == kInfAttrCursorStability) {
        writeUInteger(value, isolationLevel_ == InfIsolation::CursorStability ? 1 : 0, stringLength);
        return 0;
    }
    return BaseConnection::getConnectionOption(attribute, value, bufferLength, stringLength);
}

int InfConnection::setConnectionOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    auto changeTo = [this](InfIsolation level) {
        if (level == isolationLevel_)
            return 0;
        if (setServerIsolation(level) != 0)
            return 1;
        isolationLevel_ = level;
        return 0;
    };
    switch (attribute) {
    case SQL_ATTR_CURRENT_CATALOG:
        return changeDatabase(std::string_view(static_cast<const char*>(value), static_cast<std::size_t>(length)));
    case SQL_ATTR_TXN_ISOLATION: {
        // Before any server has been reached there is nothing to change.
        if (!(driverFlags_ & kInfServer9))
            return 0;
        InfIsolation level;
        switch (reinterpret_cast<SQLULEN>(value)) {
        case SQL_TXN_READ_UNCOMMITTED: level = InfIsolation::DirtyRead; break;
        case SQL_TXN_READ_COMMITTED: level = InfIsolation::CommittedRead; break;
        case SQL_TXN_SERIALIZABLE: level = InfIsolation::RepeatableRead; break;
        default: postError(kKindNotImplemented); return 1;
        }
        if (changeTo(level) != 0)
            return 1;
        return BaseConnection::setConnectionOption(attribute, value, length);
    }
    case SQL_ATTR_CONNECTION_TIMEOUT:
        if (BaseConnection::setConnectionOption(attribute, value, length) != 0)
            return 1;
        // A live session bounds its next request by the new limit.
        if (session_)
            session_->setRequestTimeout(attributes_.connectionTimeout);
        return 0;
    case kInfAttrCursorStability:
        // Only committed read and cursor stability switch into each other.
        if (isolationLevel_ != InfIsolation::CommittedRead && isolationLevel_ != InfIsolation::CursorStability)
            return 0;
        return changeTo(value ? InfIsolation::CursorStability : InfIsolation::CommittedRead);
    default: return BaseConnection::setConnectionOption(attribute, value, length);
    }
}
