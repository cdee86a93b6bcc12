// informix/infchangedb.cpp
//
// SQL_ATTR_CURRENT_CATALOG on a live connection: a server session belongs to one database, so
// the change logs a new session in and lets the old one go. Until the new login succeeded
// nothing of the connection changes; afterwards an open manual transaction moves to the new
// session (the old one's work is rolled back), and the new session runs at the isolation the
// application set, not at the new database's default.
#include "informix/infconn.h"
#include "framework/basestmt.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"

int InfConnection::changeDatabase(std::string_view name)
{
    if (!session_ || !isConnected()) {
        postError(kKindNotConnected);
        return 1;
    }
    for (BaseStatement* statement : statementsSnapshot())
        if (statement->cursorState() == BaseCursorState::CursorOpen) {
            postError(kKindInvalidCursorState);
            return 1;
        }
    const std::string database(name);
    std::unique_ptr<SQLIClientAPI> fresh = makeOrReport<SQLIClientAPI>();
    if (!fresh)
        return 1;
    fresh->setErrorHandler(errorHandler_.get());
    fresh->setDelimitedIdentifiers(delimitedIdentifiers_);
    setUpCancelDetection(*fresh);
    if (logIn(*fresh, database) != 0)
        return 1;

    // The change is made now: whatever goes wrong from here on is reported as a warning.
    ZoErrorList* list = currentErrorList();
    const std::size_t before = list ? list->size() : 0;
    if (attributes_.autocommit == SQL_AUTOCOMMIT_OFF && (flags() & kConnTransactionOpen)) {
        if (!fresh->implicitTransactions() && fresh->beginWork() < 0)
            postServerErrors(kKindGeneralError);
        if (session_->rollbackWork() >= 0)
            postWarningMessage(kKindGeneralWarning, kMsgPreviousTransactionRolledBack);
        else
            postServerErrors(kKindGeneralError);
    }
    disconnectFromServer(*session_);
    session_ = std::move(fresh);
    databaseName_ = database;

    const InfIsolation wanted = isolationLevel_;
    setDatabaseMode(session_->implicitTransactions());
    if (wanted != isolationLevel_ && setServerIsolation(wanted) == 0)
        isolationLevel_ = wanted;
    for (std::size_t i = before; list && i < list->size(); ++i)
        list->at(i)->makeWarning();
    if (statementCount() != 0)
        postWarningMessage(kKindGeneralWarning, kMsgPrepareAgain);
    return 0;
}
