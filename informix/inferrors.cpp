// informix/inferrors.cpp
//
// Server errors as ODBC diagnostics. The session files every refusal and failure as a record;
// here each record, oldest first, becomes one diagnostic with the record's sqlcode as native
// error and its text. The kind (the SQLSTATE) comes from the sqlcode; a code without a row keeps
// the kind of the record before it, so the ISAM detail that follows an SQL error reports the
// same SQLSTATE. The records are taken off the handler as they are posted.
#include <algorithm>
#include <iterator>

#include "informix/infconn.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"

namespace {
struct KindRow {
    std::int32_t sqlcode;
    std::uint16_t kind;
    bool warning;  // the row applies to warnings too
};

// Sorted by sqlcode, most negative first.
constexpr KindRow kKindRows[] = {
    {.sqlcode = -1226, .kind = 34, .warning = false},  // 22003: value out of range
    {.sqlcode = -1213, .kind = 41, .warning = true},  // 22018: not a number
    {.sqlcode = -1207, .kind = 32, .warning = false},  // 22001: too long for the column
    {.sqlcode = -952, .kind = 46, .warning = true},  // 28000: password not correct
    {.sqlcode = -951, .kind = 46, .warning = false},  // 28000: user unknown
    {.sqlcode = -691, .kind = 43, .warning = true},  // 23000: integrity constraints
    {.sqlcode = -580, .kind = 5, .warning = true},  // 01006: privilege not revoked
    {.sqlcode = -460, .kind = 18, .warning = false},  // 07008: statement too long
    {.sqlcode = -391, .kind = 43, .warning = true},
    {.sqlcode = -382, .kind = 31, .warning = true},  // 21S02: column count differs
    {.sqlcode = -352, .kind = 57, .warning = true},  // 42S22: no such column
    {.sqlcode = -350, .kind = 54, .warning = true},  // 42S11: index exists
    {.sqlcode = -328, .kind = 56, .warning = true},  // 42S21: column exists
    {.sqlcode = -319, .kind = 55, .warning = true},  // 42S12: no such index
    {.sqlcode = -316, .kind = 54, .warning = true},
    {.sqlcode = -310, .kind = 52, .warning = true},  // 42S01: table exists
    {.sqlcode = -292, .kind = 43, .warning = true},
    {.sqlcode = -239, .kind = 43, .warning = true},
    {.sqlcode = -236, .kind = 30, .warning = true},  // 21S01: value count differs
    {.sqlcode = -217, .kind = 57, .warning = true},
    {.sqlcode = -213, .kind = 65, .warning = false},  // HY008: cancelled
    {.sqlcode = -206, .kind = 53, .warning = true},  // 42S02: no such table
    {.sqlcode = -201, .kind = 51, .warning = true},  // 42000: syntax error
};

constexpr bool sortedBySqlcode()
{
    for (std::size_t i = 1; i < std::size(kKindRows); ++i)
        if (kKindRows[i - 1].sqlcode >= kKindRows[i].sqlcode)
            return false;
    return true;
}
static_assert(sortedBySqlcode(), "the sqlcode rows are searched by bisection");

const KindRow* rowOf(std::int32_t sqlcode)
{
    const KindRow* end = std::end(kKindRows);
    const KindRow* it = std::lower_bound(std::begin(kKindRows), end, sqlcode,
                                         [](const KindRow& row, std::int32_t code) { return row.sqlcode < code; });
    return it != end && it->sqlcode == sqlcode ? it : nullptr;
}

std::uint16_t kindOf(std::int32_t sqlcode, std::uint16_t running, bool warning)
{
    const KindRow* row = rowOf(sqlcode);
    return row && (!warning || row->warning) ? row->kind : running;
}
}  // namespace

void infPostServerRecords(SQLIErrorHandler& handler, std::uint16_t defaultKind, bool warnings, ZoTextEncoding encoding)
{
    std::uint16_t kind = defaultKind;
    while (const SQLIErrorRecord* record = handler.oldestRecord()) {
        const std::int32_t sqlcode = record->sqlcode();
        kind = kindOf(sqlcode, kind, warnings);
        const std::string text = record->messageText(encoding);
        if (warnings)
            postWarningText(kind, sqlcode, text, encoding);
        else
            postErrorText(kind, sqlcode, text, encoding);
        handler.removeOldest();
    }
}

void InfConnection::postServerErrors(std::uint16_t defaultKind)
{
    // Every failed request ends here: one that lost the connection marks the connection dead.
    if (session_ && !session_->isConnected() && isConnected())
        markSessionLost();
    if (errorHandler_)
        infPostServerRecords(*errorHandler_, defaultKind, false, narrowEncoding());
}

void InfConnection::postServerWarnings(std::uint16_t defaultKind)
{
    if (errorHandler_)
        infPostServerRecords(*errorHandler_, defaultKind, true, narrowEncoding());
}
