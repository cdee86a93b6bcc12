// framework/basetran.cpp
//
// Manual-commit transactions: the begin before the first piece of work, SQLEndTran on a
// connection, and the same end for SQLEndTran on the environment and for switching autocommit
// on. Only a transaction the framework opened is ended; afterwards every statement meets the
// cursor behaviour the driver reports for a commit or a rollback. A failed commit leaves the
// transaction open, so the application can end it again, unless the session went with it.
#include "framework/baseconn.h"
#include "framework/basestmt.h"

int BaseConnection::commitOrRollback(SQLSMALLINT)
{
    postError(kKindNotImplemented);
    return 1;
}

int BaseConnection::beginTransactionIfNeeded()
{
    if (attributes_.autocommit != SQL_AUTOCOMMIT_OFF || (flags() & kConnTransactionOpen) || enlistState_ != 0)
        return 0;
    // Statements of other threads (thread-safe model) may begin at once: one begin is sent.
    std::lock_guard guard(transactionLock_);
    if (flags() & kConnTransactionOpen)
        return 0;
    if (beginTransactionStep() != 0)
        return 1;
    setFlags(kConnTransactionOpen);
    return 0;
}

int BaseConnection::endTransaction(SQLSMALLINT completionType)
{
    if (attributes_.autocommit != SQL_AUTOCOMMIT_OFF || !(flags() & kConnTransactionOpen))
        return 0;
    SQLUINTEGER behaviour = SQL_CB_PRESERVE;
    const bool known =
        getInfoValue(completionType == SQL_COMMIT ? SQL_CURSOR_COMMIT_BEHAVIOR : SQL_CURSOR_ROLLBACK_BEHAVIOR,
                     behaviour) == 0;
    {
        std::lock_guard guard(transactionLock_);
        ZoErrorList* list = currentErrorList();
        const std::size_t before = list ? list->size() : 0;
        if (commitOrRollback(completionType) != 0) {
            if (sessionAlive())
                return 1;
            // The server ended the transaction with the session; whether a commit reached it
            // first cannot be known. Left open, the transaction would refuse the disconnect.
            while (list && list->size() > before)
                discardLastError();
            clearFlags(kConnTransactionOpen);
            postError(kKindConnectionFailedInTransaction);
            return 1;
        }
        clearFlags(kConnTransactionOpen);
    }
    // Without an answer the statements are left as they are: the transaction has ended anyway.
    if (!known || behaviour == SQL_CB_PRESERVE)
        return 0;
    // Each statement under its own lock: a statement of another thread is never closed under it.
    return forEachStatementLocked(false, [behaviour](BaseStatement& statement) {
        if (statement.cursorState() == BaseCursorState::Allocated)
            return 0;
        return behaviour == SQL_CB_CLOSE ? statement.closeCursorKeepPrepared() : statement.resetStatement(false, false);
    });
}

SQLRETURN BaseConnection::endTran(SQLSMALLINT completionType)
{
    BaseConnectionCall call(*this, SQL_API_SQLENDTRAN);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    return call.exit(endTransaction(completionType) == 0 ? SQL_SUCCESS : SQL_ERROR);
}
