// framework/basesetpos.cpp
//
// SQLSetPos and SQLBulkOperations. Positioning and refreshing move the driver to a row of the
// last rowset; updates, deletes and added rows are carried out in SQL on a second statement of
// the connection: UPDATE and DELETE with WHERE CURRENT OF naming this statement (handed to it
// directly, so the prepare pipeline turns it into the server's positioned form or a condition on
// this cursor's current row, even under autocommit), INSERT with the bound columns' values as its
// parameters. That statement is prepared once for the rows of one call while its text stays the
// same, and it waits for data at execution when a bound column asks for it. Over all rows, those
// the row operation array marks SQL_ROW_IGNORE are left alone.
#include <cstring>

#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/basesql.h"
#include "framework/basestmt.h"
#include "framework/basesetpos.h"
#include "framework/basestmtattr.h"
#include "resources/tzmessageids.h"

namespace {
// Posted for an update or added row when no column has a buffer, and again by rowColumns when not
// one bound column of the row can be written.
constexpr std::uint16_t kKindNoColumns = 31;  // 21S02
constexpr std::uint16_t kKindRowOutOfRange = 97;  // HY107

// A length may ask for data in two ways: SQL_DATA_AT_EXEC itself (-2), or SQL_LEN_DATA_AT_EXEC(n),
// which is -100 - n. A promised length of 10 arrives as -110, so everything from -100 down counts.
bool asksDataAtExec(SQLLEN length) { return length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET; }

// The keywords that end the table list of a query.
bool endsTableList(std::string_view word)
{
    // Entries must be in upper case, as only the word from the query is converted before the
    // comparison.
    static constexpr std::string_view kWords[] = {"WHERE", "ORDER",  "FOR",   "GROUP", "INTERSECT",
                                                  "MINUS", "HAVING", "UNION", "INTO"};
    for (std::string_view k : kWords) {
        // Comparing the sizes first keeps word[i] in range in the loop below.
        if (k.size() != word.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < k.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(word[i])) == k[i];
        if (same)
            return true;
    }
    return false;
}

// The separators count as part of a name, so a qualified name such as db@server:owner.tab is read
// as one word. Bytes with the high bit set count too, which keeps names in multi-byte encodings
// whole.
bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':' || c == '@' || c == '$' ||
        (static_cast<unsigned char>(c) & 0x80);
}

// The quoted form of a column name, its own quote characters doubled; plain without a quote.
void appendName(std::string& text, const std::string& name, char quote)
{
    // A blank quote character is how a driver reports that it does not support quoted identifiers.
    // With a double quote, the name a"b becomes "a""b".
    if (quote == ' ' || quote == '\0') {
        text += name;
        return;
    }
    text += quote;
    for (char c : name) {
        text += c;
        if (c == quote)
            text += quote;
    }
    text += quote;
}

// Beside the other rows a failed one is told as warnings, from record `from` on; to an
// application reading SQLExtendedFetch's statuses behind an "error in row" warning, as its fetch does.
void tellFailedRow(BaseErrorList& errors, std::size_t from, bool extendedFetch)
{
    for (std::size_t i = from; i < errors.size(); ++i)
        errors.at(i)->makeWarning();
    // The extra warning is posted last and then moved to index `from`, ahead of the records of the
    // row it introduces.
    if (extendedFetch) {
        postWarning(kKindRowError);
        errors.moveLastTo(from);
    }
}

// A column's description as the description of the parameter that carries its value.
void describeAsParameter(const BaseIRDRecord& column, BaseIPDRecord& parameter)
{
    const SQLSMALLINT type = column.conciseType();
    parameter.setType(type);
    parameter.intervalPrecision = column.intervalPrecision;
    parameter.length = 0;
    parameter.octetLength = 0;
    parameter.scale = column.scale;
    // Numeric types keep the column's own precision and leave both lengths 0. Times and timestamps
    // take their precision from the column's length, also without lengths. For the rest, the
    // length is carried over in full while the precision is capped to fit SQLSMALLINT: a column of
    // 40000 gets length 40000 and precision 32767.
    switch (type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL: parameter.precision = column.precision; break;
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
        parameter.precision = static_cast<SQLSMALLINT>(column.length > 32767 ? 32767 : column.length);
        break;
    default:
        parameter.length = column.length;
        parameter.octetLength = column.octetLength;
        parameter.precision = static_cast<SQLSMALLINT>(column.length > 32767 ? 32767 : column.length);
        break;
    }
    // These copies must follow the switch, which is where the precision is settled.
    parameter.parameterPrecision = parameter.precision;
    parameter.parameterScale = parameter.scale;
    parameter.parameterType = parameter.parameterTypeBound = SQL_PARAM_INPUT;
    parameter.parameterValidated = false;
}
}  // namespace

// The one table a query reads, taken after its first FROM outside parentheses, literals and
// comments: empty when there is none, or when a second table, a join or a sub-query follows.
std::string positionedTableOfQuery(std::string_view text)
{
    // The position is shared by the three lambdas below; each moves it forward past what it has
    // read, so their order of calls is the order of the text.
    std::size_t i = 0;
    int depth = 0;
    const auto skipLiteral = [&](char quote) {
        for (++i; i < text.size(); ++i)
            if (text[i] == quote) {
                // A doubled quote stands for one quote inside the literal, so 'it''s' is skipped
                // as a whole and not ended at its middle.
                if (i + 1 < text.size() && text[i + 1] == quote)
                    ++i;
                else
                    break;
            }
        ++i;
    };
    // Blanks and comments ("--", "/* */" and Informix's "{ }").
    const auto skipBlanks = [&] {
        // Blanks and comments can alternate, so this repeats until neither is found. A line
        // comment ends at its newline, which the next pass skips as a blank; an unclosed comment
        // runs to the end of the text.
        for (;;) {
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            std::size_t end = std::string_view::npos;
            if (text.substr(i, 2) == "--")
                end = text.find('\n', i);
            else if (text.substr(i, 2) == "/*")
                end = (end = text.find("*/", i + 2)) == std::string_view::npos ? end : end + 2;
            else if (i < text.size() && text[i] == '{')
                end = (end = text.find('}', i)) == std::string_view::npos ? end : end + 1;
            else
                return;
            i = end == std::string_view::npos ? text.size() : end;
        }
    };
    const auto word = [&] {
        const std::size_t from = i;
        // Quoted parts are taken together with their quotes, so "my owner".tab comes back as one
        // word, spelled as in the query. The result is empty when something other than a name
        // stands here, which the caller uses to detect a comma or parenthesis.
        while (i < text.size() && (isNameChar(text[i]) || text[i] == '"')) {
            if (text[i] == '"')
                skipLiteral('"');
            else
                ++i;
        }
        return text.substr(from, i - from);
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            skipLiteral(c);
        } else if (std::isspace(static_cast<unsigned char>(c)) || c == '{' || text.substr(i, 2) == "--" ||
                   text.substr(i, 2) == "/*") {
            const std::size_t before = i;
            skipBlanks();
            if (i == before)
                ++i;
        } else if (c == '(') {
            // Only a FROM at depth 0 counts: in "select (select max(a) from u) from t" the inner
            // one is passed over and the result is t.
            ++depth, ++i;
        } else if (c == ')') {
            --depth, ++i;
        } else if (isNameChar(c)) {
            const std::string_view w = word();
            // The size is tested before the letters so that w[0] to w[3] exist. A qualified column
            // such as t.from is one longer word and does not match.
            if (depth != 0 || w.size() != 4 || (std::toupper(static_cast<unsigned char>(w[0])) != 'F') ||
                !(std::toupper(static_cast<unsigned char>(w[1])) == 'R' &&
                  std::toupper(static_cast<unsigned char>(w[2])) == 'O' &&
                  std::toupper(static_cast<unsigned char>(w[3])) == 'M'))
                continue;
            skipBlanks();
            const std::string_view table = word();
            // An empty word here means that FROM is followed by something like the parenthesis of
            // a sub-query.
            if (table.empty() || endsTableList(table))
                return {};
            skipBlanks();
            // An alias may follow, then the end of the list.
            std::string_view next = word();
            // Any word that does not end the list is first taken for an alias. In "from t1 x
            // where", x is passed and WHERE accepts t1; in "from t1 join t2", join is passed as if
            // it were an alias, but t2 then stands where only an ending keyword may, and the query
            // is refused.
            if (!next.empty() && !endsTableList(next)) {
                if (next.size() == 2 && std::toupper(static_cast<unsigned char>(next[0])) == 'A' &&
                    std::toupper(static_cast<unsigned char>(next[1])) == 'S') {
                    skipBlanks();
                    next = word();
                }
                skipBlanks();
                next = word();
            }
            skipBlanks();
            if (!next.empty() && !endsTableList(next))
                return {};  // a join
            // Without a further word, only the end of the text or a semicolon may follow. In "from
            // t1, t2" the comma stops the word and leads here.
            if (next.empty() && i < text.size() && text[i] != ';')
                return {};  // a second table or a sub-query
            return std::string(table);
        } else {
            ++i;
        }
    }
    return {};
}

// ---- The checks of the two functions

SQLRETURN BaseStatement::setPos(SQLSETPOSIROW rowNumber, SQLUSMALLINT operation, SQLUSMALLINT lockType)
{
    BaseStatementCall call(*this, SQL_API_SQLSETPOS);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // An added row is read from the bound buffers alone, so SQL_ADD is the one operation that
    // needs neither an open cursor nor a rowset.
    const bool onRowset = cursorState_ == BaseCursorState::CursorOpen && rowsetPosition != 0 && rowsetPosition != -1;
    if (operation != SQL_ADD && !onRowset) {
        postError(kKindInvalidCursorState);
        return call.exit(SQL_ERROR);
    }
    if (operation != SQL_ADD && options.cursorType == SQL_CURSOR_FORWARD_ONLY) {
        postError(kKindInvalidCursorPosition);
        return call.exit(SQL_ERROR);
    }
    const std::uint32_t word = connection_.cursorCapabilities(cursorWordOf(options.cursorType));
    // An operation or lock type that the code below does not know leaves its mask at 0. The test
    // after it then fails whatever the driver supports, so unknown values end as "not
    // implemented".
    std::uint32_t needed = 0;
    switch (operation) {
    case SQL_POSITION: needed = kCapPosition | kCapPositionByFramework; break;
    case SQL_REFRESH: needed = kCapRefresh | kCapRefreshByFramework; break;
    case SQL_UPDATE: needed = kCapPosUpdate | kCapPosUpdateByFramework; break;
    case SQL_DELETE: needed = kCapPosDelete | kCapPosDeleteByFramework; break;
    case SQL_ADD: needed = kCapBulkAdd | kCapBulkAddByFramework; break;
    default: break;
    }
    // Leaving the lock unchanged can be provided by the driver or the framework; the exclusive and
    // unlock requests have a driver bit only.
    std::uint32_t lock = 0;
    if (lockType == SQL_LOCK_NO_CHANGE)
        lock = kCapLockNoChange | kCapLockNoChangeByFramework;
    else if (lockType == SQL_LOCK_EXCLUSIVE)
        lock = kCapLockExclusive;
    else if (lockType == SQL_LOCK_UNLOCK)
        lock = kCapLockUnlock;
    if (!(word & needed) || !(word & lock)) {
        postError(kKindNotImplemented);
        return call.exit(SQL_ERROR);
    }
    if (operation == SQL_UPDATE || operation == SQL_DELETE || operation == SQL_ADD) {
        if (options.concurrency == SQL_CONCUR_READ_ONLY) {
            postError(kKindInvalidAttribute);
            return call.exit(SQL_ERROR);
        }
        if (kind_ == BaseStatementKind::CatalogResult) {
            postError(kKindNotImplemented);
            return call.exit(SQL_ERROR);
        }
    }
    // One buffer is enough at this point. Whether the bound columns can be written for a given row
    // is settled later by rowColumns, because the length values may differ from row to row.
    bool bound = false;
    for (SQLSMALLINT n = 1; n <= ard().count() && !bound; ++n)
        bound = ard().record(n)->dataPtr != nullptr;
    if ((operation == SQL_UPDATE || operation == SQL_ADD) && !bound) {
        postError(kKindNoColumns);
        return call.exit(SQL_ERROR);
    }
    // Row 0 stands for all rows, and a cursor can be positioned on only one.
    if (rowNumber == 0 && operation == SQL_POSITION) {
        postError(kKindInvalidCursorPosition);
        return call.exit(SQL_ERROR);
    }
    // An added row is read from the ARD's array, never from beyond it.
    const SQLULEN arrayRows = ard().arraySize() == 0 ? 1 : ard().arraySize();
    // With an ARD array of 5, row 5 can be added and row 6 is refused; the other operations are
    // limited by the size of the last rowset. Row 0 passes.
    if (rowNumber > (operation == SQL_ADD ? arrayRows : lastRowsetSize_)) {
        postError(kKindRowOutOfRange);
        return call.exit(SQL_ERROR);
    }
    // With a rowset of 10 rows, row 0 stops here for an update or delete, while row 3 goes on; a
    // rowset of one row is accepted either way.
    if (rowNumber == 0 && (operation == SQL_UPDATE || operation == SQL_DELETE) && lastRowsetSize_ > 1) {
        postError(kKindNotImplemented);
        return call.exit(SQL_ERROR);
    }
    // Kept in members, not passed as arguments, because SQLParamData must continue the same
    // operation in a later call.
    setPosRow_ = rowNumber;
    setPosOperation_ = operation;
    bool needData = false;
    if (performSetPos(false, needData) != 0)
        return call.exit(SQL_ERROR);
    return call.exit(needData ? SQL_NEED_DATA : SQL_SUCCESS);
}

SQLRETURN BaseStatement::bulkOperations(SQLSMALLINT operation)
{
    BaseStatementCall call(*this, SQL_API_SQLBULKOPERATIONS);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    const std::uint32_t word = connection_.cursorCapabilities(cursorWordOf(options.cursorType));
    if (operation != SQL_ADD || !(word & (kCapBulkAdd | kCapBulkAddByFramework))) {
        postError(kKindNotImplemented);
        return call.exit(SQL_ERROR);
    }
    if (options.concurrency == SQL_CONCUR_READ_ONLY) {
        postError(kKindInvalidAttribute);
        return call.exit(SQL_ERROR);
    }
    if (kind_ == BaseStatementKind::CatalogResult) {
        postError(kKindNotImplemented);
        return call.exit(SQL_ERROR);
    }
    bool bound = false;
    for (SQLSMALLINT n = 1; n <= ard().count() && !bound; ++n)
        bound = ard().record(n)->dataPtr != nullptr;
    if (!bound) {
        postError(kKindNoColumns);
        return call.exit(SQL_ERROR);
    }
    // Row 0 makes performSetPos add every row of the ARD array, apart from ignored ones.
    setPosRow_ = 0;
    setPosOperation_ = SQL_ADD;
    bool needData = false;
    if (performSetPos(false, needData) != 0)
        return call.exit(SQL_ERROR);
    return call.exit(needData ? SQL_NEED_DATA : SQL_SUCCESS);
}

// ---- The rows

void BaseStatement::dropHelperStatement()
{
    // Clearing the text makes the next row prepare a new helper, and clearing rowDataAtExec_ sends
    // SQLParamData and SQLPutData back to this statement's own parameters. Calling this without a
    // helper is allowed.
    if (helperStatement_)
        helperStatement_->resetStatement(true, false);
    helperStatement_.reset();
    helperText_.clear();
    rowDataAtExec_ = false;
}

void BaseStatement::finishRow(std::uint32_t row, bool touched)
{
    // A row counts as done even if its statement changed nothing; only its status then stays as it
    // was. The count decides the overall result at the end of performSetPos.
    ++setPosDone_;
    switch (setPosOperation_) {
    case SQL_UPDATE:
        if (touched)
            rowStatus_[row] = SQL_ROW_UPDATED;
        break;
    case SQL_DELETE:
        if (touched)
            rowStatus_[row] = SQL_ROW_DELETED;
        break;
    case SQL_ADD:
        // Added rows are not part of the rowset, so their status goes straight to the
        // application's array, if it gave one, and not through rowStatus_.
        if (SQLUSMALLINT* statuses = ird().arrayStatusPtr())
            statuses[row] = SQL_ROW_ADDED;
        break;
    default: break;
    }
}

// Runs the rows from setPosNext_ up to setPosEnd_. When a row waits for data it returns 0 with
// needData set and leaves its progress in the members; paramData calls it again with resume true,
// and the loop picks up at that same row. A return of 1 means the whole call failed.
int BaseStatement::performSetPos(bool resume, bool& needData)
{
    needData = false;
    const SQLUSMALLINT operation = setPosOperation_;
    const bool single = setPosRow_ != 0;
    const bool changes = operation == SQL_UPDATE || operation == SQL_DELETE || operation == SQL_ADD;
    if (!resume) {
        const SQLULEN rows = operation == SQL_ADD ? (ard().arraySize() == 0 ? 1 : ard().arraySize()) : lastRowsetSize_;
        // Rows are used as indexes into rowStatus_ and publish copies lastRowsetSize_ entries, so
        // the vector must be at least that long. Entries added here count as no row.
        if (operation != SQL_ADD && rowStatus_.size() < rows)
            rowStatus_.resize(rows, SQL_ROW_NOROW);
        dropHelperStatement();
        // The range is zero-based with its end excluded: row 3 gives 2 to 3, while row 0 on a
        // rowset of 10 gives 0 to 10.
        setPosNext_ = single ? static_cast<std::uint32_t>(setPosRow_ - 1) : 0;
        setPosEnd_ = single ? static_cast<std::uint32_t>(setPosRow_) : static_cast<std::uint32_t>(rows);
        setPosPrevious_ = currentRow;
        setPosDone_ = setPosFailed_ = 0;
        if (changes && connection_.beginTransactionIfNeeded() != 0)
            return 1;
    }
    // The diagnostics of a row carry its number in the rowset; those before the rows carry none.
    errors_.currentRow = &setPosNext_;
    // Over all rows, the application's row operation array names the rows to leave alone.
    const SQLUSMALLINT* operations = single ? nullptr : ard().arrayStatusPtr();
    const bool hold = (flags1 & kStmt1ForUpdate) || options.concurrency == SQL_CONCUR_LOCK;
    // The application's statuses follow the rows' own, also when a named row failed.
    const auto publish = [&] {
        // The statuses of added rows were already written one by one, and rowStatus_ describes the
        // fetched rows, so it must not overwrite them.
        if (operation == SQL_ADD)
            return;
        for (SQLUSMALLINT* statuses : {ird().arrayStatusPtr(), rowOperationStatus_})
            if (statuses)
                std::memcpy(statuses, rowStatus_.data(), lastRowsetSize_ * sizeof(SQLUSMALLINT));
    };
    // A named row keeps its errors as errors, since it decides the result of the call. Over all
    // rows they become warnings, starting at the mark set before the row was tried.
    const auto failRow = [&](std::uint32_t row) {
        if (operation != SQL_ADD)
            rowStatus_[row] = SQL_ROW_ERROR;
        else if (SQLUSMALLINT* statuses = ird().arrayStatusPtr())
            statuses[row] = SQL_ROW_ERROR;
        ++setPosFailed_;
        if (!single)
            tellFailedRow(errors_, setPosDiagnostics_, rowOperationStatus_ != nullptr);
    };
    for (; setPosNext_ < setPosEnd_; ++setPosNext_) {
        const std::uint32_t row = setPosNext_;
        bool touched = false;
        int failed = 0;
        // Only the row that was waiting is passed over; paramData has already set its status and
        // counted it as failed. Both flags are cleared so that the next row is worked on normally.
        if (resume && setPosResumeFailed_) {
            // The row failed at its data at execution; it was told already.
            resume = setPosResumeFailed_ = false;
            continue;
        }
        if (resume) {
            // The helper statement completed the row after its data at execution.
            resume = false;
            // The row's statement ran inside paramData, so its outcome is read from the helper's
            // row count here.
            touched = helperStatement_ && helperStatement_->rowsAffected > 0;
            rowsAffected = helperStatement_ ? helperStatement_->rowsAffected : 0;
            rowDataAtExec_ = false;
            cursorState_ = BaseCursorState::CursorOpen;
            finishRow(row, touched);
            continue;
        }
        // An ignored row is not worked on, and its status stays as it was.
        if (operations && operations[row] == SQL_ROW_IGNORE)
            continue;
        // Marks where this row's diagnostics begin, so that a failure turns only those into
        // warnings. It is a member because the failure may come in a later SQLParamData call.
        setPosDiagnostics_ = errors_.size();
        if (operation != SQL_ADD) {
            // A row held earlier is given up before the next one is fetched. A refresh over all
            // rows does not do this, and it also fetches its rows without holding them.
            if ((operation != SQL_REFRESH || single) && releaseHeldRow() != 0) {
                failRow(row);
                if (single) {
                    publish();
                    return 1;
                }
                continue;
            }
            // These statuses leave no row to work on. Naming such a row for an update or delete is
            // an error; otherwise it is passed over without a diagnostic and without being
            // counted.
            const SQLUSMALLINT status = rowStatus_[row];
            if (status == SQL_ROW_DELETED || status == SQL_ROW_NOROW || status == SQL_ROW_ERROR) {
                if (single && (operation == SQL_UPDATE || operation == SQL_DELETE)) {
                    postError(kKindInvalidCursorPosition);
                    return 1;
                }
                continue;
            }
            currentRow = row;
            SQLUSMALLINT fetched = SQL_ROW_NOROW;
            // Fetches by absolute position: with the rowset at 21, index 2 is fetched at 23.
            if (fetchRowAt(rowsetPosition + static_cast<SQLLEN>(row), fetched,
                           hold && (single || operation != SQL_REFRESH)) != 0) {
                failRow(row);
                if (single) {
                    publish();
                    return 1;
                }
                continue;
            }
            if (fetched == SQL_ROW_DELETED) {
                rowStatus_[row] = SQL_ROW_DELETED;
                postError(kKindInvalidCursorPosition);
                failRow(row);
                // failRow has just written SQL_ROW_ERROR over the status. The deleted mark is put
                // back so that the application and later calls see why the row cannot be used.
                rowStatus_[row] = SQL_ROW_DELETED;
                if (single) {
                    publish();
                    return 1;
                }
                continue;
            }
            if (operation == SQL_REFRESH) {
                // A row that no longer exists takes over that status and is neither transferred
                // nor counted as done.
                rowStatus_[row] = fetched;
                if (fetched == SQL_ROW_NOROW)
                    continue;
            }
        }
        switch (operation) {
        // Nothing is left to do, as the fetch above has already moved the driver to the row.
        case SQL_POSITION: break;
        case SQL_REFRESH:
            if (transferBoundColumns(row) != 0)
                failed = 1;
            else
                rowStatus_[row] = SQL_ROW_SUCCESS;
            break;
        case SQL_UPDATE:
        case SQL_DELETE: failed = buildPositionedUpdate(row, needData, touched); break;
        case SQL_ADD: failed = buildPositionedInsert(row, needData); break;
        default: break;
        }
        // setPosNext_ is not advanced and the helper stays alive, because both are needed when the
        // operation resumes.
        if (!failed && needData)
            return 0;
        if (failed) {
            failRow(row);
            if (single) {
                dropHelperStatement();
                publish();
                return 1;
            }
            continue;
        }
        finishRow(row, operation == SQL_ADD || touched);
    }
    dropHelperStatement();
    errors_.currentRow = &currentRow;
    if (operation == SQL_ADD) {
        currentRow = setPosPrevious_;
    } else if (!single) {
        // After a run over all rows the cursor goes back to the row it was on before, and the
        // driver is moved there too if that row's status is SQL_ROW_SUCCESS. After a named row the
        // cursor stays on that row.
        currentRow = setPosPrevious_;
        if (currentRow < rowStatus_.size() && rowStatus_[currentRow] == SQL_ROW_SUCCESS) {
            SQLUSMALLINT status = SQL_ROW_NOROW;
            if (fetchRowAt(rowsetPosition + static_cast<SQLLEN>(currentRow), status, false) != 0)
                return 1;
        }
    }
    publish();
    if (single)
        return 0;
    // Over all rows the call fails only if nothing was done and either a row failed or there were
    // no rows. With 7 rows done and 3 failed it returns 0 and the failures remain as warnings;
    // with every row ignored it also returns 0.
    return setPosDone_ == 0 && (setPosFailed_ != 0 || setPosEnd_ == 0) ? 1 : 0;
}

// ---- The statements of the rows

int BaseStatement::positionedTable(std::string& table)
{
    // The driver's base table of the columns, when it names one; else the query's one table.
    table.clear();
    // Columns without a table name, such as expressions, are skipped, but those with one must
    // agree: T, none, T gives T, while T and U is refused.
    for (SQLSMALLINT n = 1; n <= ird().count(); ++n) {
        const BaseIRDRecord* column = ird().irdRecord(n);
        if (!column || column->tableName.empty())
            continue;
        if (!table.empty() && table != column->tableName) {
            table.clear();
            postErrorMessage(kKindNotImplemented, kMsgRowOperationTable);
            return 1;
        }
        table = column->tableName;
    }
    if (table.empty() && !clauses.multipleTables)
        table = positionedTableOfQuery(keptText);
    if (table.empty()) {
        postErrorMessage(kKindNotImplemented, kMsgRowOperationTable);
        return 1;
    }
    return 0;
}

int BaseStatement::rowColumns(std::uint32_t row, std::vector<SQLUSMALLINT>& columns, std::vector<std::string>& names)
{
    // Starts as a blank, which appendName takes as "do not quote".
    char quote = ' ';
    if (connection_.getInfoChar(SQL_IDENTIFIER_QUOTE_CHAR, quote) != 0)
        return 1;
    const BaseAXD& descriptor = ard();
    // Bound columns beyond the result's last column have no description, so they are left out.
    const SQLSMALLINT last = std::min<SQLSMALLINT>(descriptor.count(), ird().count());
    for (SQLSMALLINT n = 1; n <= last; ++n) {
        const BaseAXDRecord* record = descriptor.axdRecord(n);
        const BaseIRDRecord* column = ird().irdRecord(n);
        if (!record || !record->dataPtr || !column || column->getColumnName().empty() ||
            column->updatable == SQL_ATTR_READONLY)
            continue;
        const BaseBindTarget target = record->targetAt(descriptor.bindType(), row);
        // The indicator has priority over the octet length. With neither pointer the value counts
        // as present and null-terminated.
        const SQLLEN* lengthPtr = target.indicator ? target.indicator : target.octetLength;
        const SQLLEN length = lengthPtr ? readIndicator(lengthPtr) : SQL_NTS;
        // An ignored column is left out of the statement for this row only. Rows can therefore
        // produce different texts, which makes runRowStatement prepare a new helper.
        if (length == SQL_COLUMN_IGNORE)
            continue;
        // Among negative lengths, NULL (-1), SQL_NTS (-3) and the data-at-execution values pass;
        // -50, for example, is refused.
        if (length < 0 && length != SQL_NULL_DATA && length != SQL_NTS && !asksDataAtExec(length)) {
            postError(kKindInvalidLength);
            return 1;
        }
        // columns and names grow together, so entry k of one belongs to entry k of the other, and
        // both follow the order of the parameter markers.
        columns.push_back(static_cast<SQLUSMALLINT>(n));
        appendName(names.emplace_back(), column->getColumnName(), quote);
    }
    if (columns.empty()) {
        postError(kKindNoColumns);
        return 1;
    }
    return 0;
}

int BaseStatement::buildPositionedUpdate(std::uint32_t row, bool& needData, bool& touched)
{
    std::string table;
    if (positionedTable(table) != 0)
        return 1;
    std::vector<SQLUSMALLINT> columns;
    std::vector<std::string> names;
    std::string text;
    // A delete leaves columns empty, so the helper gets no parameters.
    if (setPosOperation_ == SQL_DELETE) {
        text = " DELETE FROM " + table;
    } else {
        if (rowColumns(row, columns, names) != 0)
            return 1;
        // With A and B bound and a double quote as quote character, this builds UPDATE t SET
        // "A"=?,"B"=?.
        text = " UPDATE " + table + " SET ";
        for (std::size_t k = 0; k < names.size(); ++k)
            text += (k == 0 ? "" : ",") + names[k] + "=?";
    }
    // The name after CURRENT OF only holds the place: the helper is handed this statement.
    text += " WHERE CURRENT OF SQL_CURRENT_ROW";
    return runRowStatement(text, columns, row, needData, touched);
}

int BaseStatement::buildPositionedInsert(std::uint32_t row, bool& needData)
{
    std::string table;
    if (positionedTable(table) != 0)
        return 1;
    std::vector<SQLUSMALLINT> columns;
    std::vector<std::string> names;
    if (rowColumns(row, columns, names) != 0)
        return 1;
    std::string text = " INSERT INTO " + table + "(";
    for (std::size_t k = 0; k < names.size(); ++k)
        text += (k == 0 ? "" : ",") + names[k];
    // The first marker can be written unconditionally because rowColumns fails when it finds no
    // column. Two columns give (?,?).
    text += ")values(?";
    for (std::size_t k = 1; k < columns.size(); ++k)
        text += ",?";
    text += ")";
    bool touched = false;
    return runRowStatement(text, columns, row, needData, touched);
}

int BaseStatement::runRowStatement(const std::string& text, const std::vector<SQLUSMALLINT>& columns, std::uint32_t row,
                                   bool& needData, bool& touched)
{
    // A helper prepared for another text, or whose condition named the previous row, goes.
    if (helperStatement_ && (helperText_ != text || helperStatement_->currentRowConditionFixed))
        dropHelperStatement();
    const bool positioned = setPosOperation_ != SQL_ADD;
    if (!helperStatement_) {
        helperStatement_ = connection_.allocateStatement();
        if (!helperStatement_)
            return 1;
        BaseStatement& helper = *helperStatement_;
        helper.kind_ = BaseStatementKind::Prepared;
        helper.positionedTarget = this;
        // WHERE CURRENT OF needs an update cursor: this statement counts as one while the
        // helper prepares, and is as it was afterwards on every path.
        const std::uint32_t savedFlags = flags1;
        if (positioned)
            flags1 |= kStmt1ForUpdate;
        BaseSqlString sql(connection_.narrowEncoding());
        int failed = sql.assign(text, connection_.narrowEncoding());
        if (!failed)
            failed = helper.prepareStatementText(sql);
        // Only the update bit is put back; any other flag changed while the helper was prepared is
        // kept.
        flags1 = (flags1 & ~kStmt1ForUpdate) | (savedFlags & kStmt1ForUpdate);
        if (failed) {
            dropHelperStatement();
            return 1;
        }
        // Remembered only once the preparation succeeded, so a matching text always means a usable
        // helper.
        helperText_ = text;
    }
    BaseStatement& helper = *helperStatement_;
    // The values: this row's bound buffers, the row offsets applied to copies of the pointers.
    const auto count = static_cast<SQLSMALLINT>(columns.size());
    if (helper.apd().setRecordCount(count) != 0 || helper.ipd().setRecordCount(count) != 0) {
        dropHelperStatement();
        return 1;
    }
    // k numbers the parameters and n the result columns: with columns 2 and 5, parameter 1 takes
    // column 2 and parameter 2 takes column 5. This is repeated for each row, since a reused
    // helper still points at the previous row's buffers.
    for (SQLSMALLINT k = 1; k <= count; ++k) {
        const SQLUSMALLINT n = columns[static_cast<std::size_t>(k - 1)];
        const BaseAXDRecord& record = *ard().axdRecord(static_cast<SQLSMALLINT>(n));
        const BaseBindTarget target = record.targetAt(ard().bindType(), row);
        BaseAXDRecord& value = *helper.apd().axdRecord(k);
        value.setType(record.cType);
        value.dataPtr = target.data;
        value.octetLength = record.octetLength;
        value.precision = record.precision;
        value.scale = record.scale;
        value.indicatorPtr = target.indicator;
        value.octetLengthPtr = target.octetLength;
        describeAsParameter(*ird().irdRecord(static_cast<SQLSMALLINT>(n)), *helper.ipd().ipdRecord(k));
    }
    helper.apd().forgetUsingStatements();
    bool helperNeedsData = false;
    if (helper.executeStatement(0, helperNeedsData, touched) != 0) {
        dropHelperStatement();
        return 1;
    }
    // This statement takes over the waiting state on behalf of the helper, as the application
    // knows only this handle. rowDataAtExec_ is what makes paramData and putData pass their calls
    // on to the helper.
    if (helperNeedsData) {
        rowDataAtExec_ = true;
        cursorState_ = BaseCursorState::NeedData;
        dataAtExecParameter = helper.dataAtExecParameter;
        needData = true;
        return 0;
    }
    rowsAffected = helper.rowsAffected;
    return 0;
}

// ---- Data at execution of a row operation (SQLParamData and SQLPutData resume it)

SQLRETURN BaseStatement::paramData(SQLPOINTER* value)
{
    BaseStatementCall call(*this, SQL_API_SQLPARAMDATA);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // Without a row operation waiting, the call concerns this statement's own parameters.
    if (!rowDataAtExec_ || !helperStatement_)
        return call.exit(paramDataBody(value));
    // Accepted right after the operation asked for data, or after a value was put. In the
    // ParamData state a value was requested but nothing was sent yet, so a second call in a row is
    // a sequence error.
    if (cursorState_ != BaseCursorState::NeedData && cursorState_ != BaseCursorState::PutData) {
        postError(kKindSequenceError);
        return call.exit(SQL_ERROR);
    }
    // The value belongs to the row in work: its diagnostics carry that row's number.
    errors_.currentRow = &setPosNext_;
    const SQLRETURN rc = helperStatement_->paramDataBody(value);
    if (rc == SQL_NEED_DATA) {
        cursorState_ = BaseCursorState::ParamData;
        return call.exit(rc);
    }
    const bool single = setPosRow_ != 0;
    if (rc == SQL_ERROR) {
        // Dropping the helper also ends the redirection of later calls, and the cursor is usable
        // again.
        dropHelperStatement();
        cursorState_ = BaseCursorState::CursorOpen;
        if (single)
            return call.exit(SQL_ERROR);
        // The row failed; the rows after it go on.
        if (setPosOperation_ != SQL_ADD)
            rowStatus_[setPosNext_] = SQL_ROW_ERROR;
        else if (SQLUSMALLINT* statuses = ird().arrayStatusPtr())
            statuses[setPosNext_] = SQL_ROW_ERROR;
        ++setPosFailed_;
        tellFailedRow(errors_, setPosDiagnostics_, rowOperationStatus_ != nullptr);
        // Tells performSetPos to step past this row instead of reading a result from the helper,
        // which is gone.
        setPosResumeFailed_ = true;
    }
    // Finishes the row that was waiting and goes on with those after it. A later row may ask for
    // data in turn, and the application then gets SQL_NEED_DATA again.
    bool needData = false;
    if (performSetPos(true, needData) != 0)
        return call.exit(SQL_ERROR);
    return call.exit(needData ? SQL_NEED_DATA : SQL_SUCCESS);
}

SQLRETURN BaseStatement::putData(SQLPOINTER data, SQLLEN strLenOrInd)
{
    BaseStatementCall call(*this, SQL_API_SQLPUTDATA);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (!rowDataAtExec_ || !helperStatement_)
        return call.exit(putDataBody(data, strLenOrInd));
    // SQLParamData must have named the value first; after that, further calls may add more pieces
    // to it.
    if (cursorState_ != BaseCursorState::ParamData && cursorState_ != BaseCursorState::PutData) {
        postError(kKindSequenceError);
        return call.exit(SQL_ERROR);
    }
    errors_.currentRow = &setPosNext_;
    const SQLRETURN rc = helperStatement_->putDataBody(data, strLenOrInd);
    // After an error the state stays as it was, so a failed first piece does not count as data
    // put.
    if (rc != SQL_ERROR)
        cursorState_ = BaseCursorState::PutData;
    return call.exit(rc);
}
