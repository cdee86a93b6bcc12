// framework/baseexec.cpp
//
// The execution engine: SQLExecDirect, SQLExecute and SQLRowCount over the driver's hooks
// prepareOnServer, executeOnServer and getRowsAffected. A successful execution leaves the
// statement EXECUTED, or CURSOR_OPEN with a cursor name when it has result columns; a failed
// SQLExecDirect resets the statement, a failed SQLExecute keeps the preparation.
// Parameter values, parameter arrays and data at execution join the engine with the parameter
// work; until then a statement with markers is refused as unbound (07002).
#include <cctype>
#include <climits>
#include <string>
#include <string_view>

#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseerr.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"
#include "resources/tzmessageids.h"

namespace {
constexpr std::uint16_t kKindParameterCount = 15;  // 07002

// The statement types the driver tells apart (the values of BaseSqlStatementType).
constexpr int kTypeDelete = 3, kTypeInsert = 6, kTypeSelect = 8, kTypeUpdate = 9, kTypeOther = 11, kTypeEmpty = 12;

// The interim classification of SQLExecDirect until the prepare pipeline's analysis takes its
// place: the first word, past blanks and "(", and the "?" markers outside quoted texts and
// comments.
struct DirectText {
    int statementType = kTypeEmpty;
    std::uint16_t markers = 0;
};

DirectText classify(std::string_view text)
{
    DirectText result;
    std::size_t i = 0;
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '('))
        ++i;
    std::size_t end = i;
    while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end])))
        ++end;
    std::string verb(text.substr(i, end - i));
    for (char& c : verb)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (verb == "SELECT" || verb == "WITH")
        result.statementType = kTypeSelect;
    else if (verb == "INSERT")
        result.statementType = kTypeInsert;
    else if (verb == "UPDATE")
        result.statementType = kTypeUpdate;
    else if (verb == "DELETE")
        result.statementType = kTypeDelete;
    else if (!verb.empty())
        result.statementType = kTypeOther;
    for (std::size_t p = 0; p < text.size(); ++p) {
        const char c = text[p];
        if (c == '\'' || c == '"') {
            p = text.find(c, p + 1);  // a doubled quote reopens at once
            if (p == std::string_view::npos)
                break;
        } else if (c == '-' && p + 1 < text.size() && text[p + 1] == '-') {
            p = text.find('\n', p);
            if (p == std::string_view::npos)
                break;
        } else if (c == '{') {
            p = text.find('}', p);
            if (p == std::string_view::npos)
                break;
        } else if (c == '?' && result.markers < UINT16_MAX) {
            ++result.markers;
        }
    }
    return result;
}
}  // namespace

int BaseStatement::runExecution(std::uint16_t markers)
{
    // No value can be bound yet: a marker without a bound parameter is 07002 with its number.
    if (markers != 0 && ipd().count() == 0) {
        if (ZoError* e = postErrorMessage(kKindParameterCount, kMsgParameterNotBound))
            e->addIntParam(1);
        return 1;
    }
    rowsAffected = 0;
    if (executeOnServer() != 0)
        return 1;
    if (resultColumnCount > 0) {
        cursorState_ = BaseCursorState::CursorOpen;
        if (cursorName().empty())
            makeDefaultCursorName();
        return 0;
    }
    cursorState_ = BaseCursorState::Executed;
    const SQLLEN count = getRowsAffected();
    rowsAffected = count < 0 || count > INT_MAX ? -1 : count;
    return 0;
}

SQLRETURN BaseStatement::execDirect(SQLCHAR* statementText, SQLINTEGER textLength)
{
    BaseStatementCall call(*this, SQL_API_SQLEXECDIRECT);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (!statementText) {
        postError(kKindNullPointer);
        return call.exit(SQL_ERROR);
    }
    if (!BaseInString::isValidLength(statementText, textLength)) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    if (cursorState_ == BaseCursorState::CursorOpen) {
        postError(kKindInvalidCursorState);
        return call.exit(SQL_ERROR);
    }
    if (cursorState_ != BaseCursorState::Allocated && resetStatement(false, false) != 0)
        return call.exit(SQL_ERROR);
    const BaseInString text(statementText, textLength, connection_.narrowEncoding());
    const DirectText analysed = classify(text.view());
    kind_ = BaseStatementKind::ExecutedDirect;
    statementType = analysed.statementType;
    if (prepareOnServer(text.view(), analysed.statementType, analysed.markers) != 0 ||
        runExecution(analysed.markers) != 0) {
        resetStatement(false, false);
        return call.exit(SQL_ERROR);
    }
    return call.exit(SQL_SUCCESS);
}

SQLRETURN BaseStatement::execute()
{
    BaseStatementCall call(*this, SQL_API_SQLEXECUTE);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (kind_ != BaseStatementKind::Prepared) {
        postError(kKindSequenceError);
        return call.exit(SQL_ERROR);
    }
    if (cursorState_ == BaseCursorState::CursorOpen) {
        postError(kKindInvalidCursorState);
        return call.exit(SQL_ERROR);
    }
    return call.exit(runExecution(preparedMarkers) == 0 ? SQL_SUCCESS : SQL_ERROR);
}

SQLRETURN BaseStatement::rowCount(SQLLEN* count)
{
    BaseStatementCall call(*this, SQL_API_SQLROWCOUNT);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (cursorState_ != BaseCursorState::Executed && cursorState_ != BaseCursorState::CursorOpen) {
        postError(kKindSequenceError);
        return call.exit(SQL_ERROR);
    }
    if (count)
        *count = resultColumnCount > 0 ? -1 : rowsAffected;
    return call.exit(SQL_SUCCESS);
}
