// informix/inffetch.cpp
//
// The fetch side of the Informix statement: the next row of a forward cursor and the close that
// follows its last row. Rows come from the SQLI statement's row block, which one FETCH fills with
// as many rows as its reply holds, and are decoded into the column buffers made at the first
// execution; so a forward cursor costs one round trip per block, not per row, and nothing is
// allocated per row.
#include "framework/baseerr.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "sqli/SQLIClientAPI.h"

int InfStatement::fetchNext(bool& end)
{
    end = false;
    SQLIClientAPI* server = session();
    if (!server) {
        postError(kKindNotConnected);
        return 1;
    }
    if (!cursorOpen_) {
        end = true;
        return 0;
    }
    const SQLIResult rc = server->fetchNextRow(&sqli_);
    if (rc == SQLI_NO_DATA) {
        end = true;
        procedureFetchFailed_ = false;
        return closeServerCursor();
    }
    if (rc < 0) {
        // A procedure that failed once has no rows left to give: the failure is told once.
        if (isExecuteProcedure_ && procedureFetchFailed_) {
            end = true;
            return 0;
        }
        procedureFetchFailed_ = isExecuteProcedure_;
        return serverFailed();
    }
    procedureFetchFailed_ = false;
    return 0;
}
