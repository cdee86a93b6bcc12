// framework/basetran.cpp
//
// Ending a manual-commit transaction: SQLEndTran on a connection, and the same step for
// SQLEndTran on the environment and for switching autocommit on. Only a transaction the
// framework opened is ended; afterwards every statement meets the cursor behaviour the driver
// reports for a commit or a rollback. A failed commit leaves the transaction open, so the
// application can end it again.
#include "framework/baseconn.h"
#include "framework/basestmt.h"

int BaseConnection::commitOrRollback(SQLSMALLINT)
{
    postError(kKindNotImplemented);
    return 1;
}

int BaseConnection::endTransaction(SQLSMALLINT completionType)
{
    if (attributes_.autocommit != SQL_AUTOCOMMIT_OFF || !(flags() & kConnTransactionOpen))
        return 0;
    SQLUINTEGER behaviour = SQL_CB_PRESERVE;
    const bool known =
        getInfoValue(completionType == SQL_COMMIT ? SQL_CURSOR_COMMIT_BEHAVIOR : SQL_CURSOR_ROLLBACK_BEHAVIOR,
                     behaviour) == 0;
    if (commitOrRollback(completionType) != 0)
        return 1;
    clearFlags(kConnTransactionOpen);
    // Without an answer the statements are left as they are: the transaction has ended anyway.
    if (!known || behaviour == SQL_CB_PRESERVE)
        return 0;
    int failed = 0;
    for (BaseStatement* statement : statementsSnapshot()) {
        if (statement->cursorState() == BaseCursorState::Allocated)
            continue;
        failed |=
            behaviour == SQL_CB_CLOSE ? statement->closeCursorKeepPrepared() : statement->resetStatement(false, false);
    }
    return failed != 0 ? 1 : 0;
}

SQLRETURN BaseConnection::endTran(SQLSMALLINT completionType)
{
    BaseConnectionCall call(*this, SQL_API_SQLENDTRAN);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    return call.exit(endTransaction(completionType) == 0 ? SQL_SUCCESS : SQL_ERROR);
}
