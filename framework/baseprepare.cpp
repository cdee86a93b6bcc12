// framework/baseprepare.cpp
//
// The prepare pipeline: SQLPrepare, and the steps every text of SQLPrepare and SQLExecDirect
// goes through before the driver's prepareOnServer: the text workarounds, escape translation,
// analysis, the FOR UPDATE rules and WHERE CURRENT OF, which becomes the server's positioned
// form or a condition on the named cursor's current row. No text of the application's reaches
// the generated SQL unquoted: the condition's column names are quoted identifiers, and the
// server's own cursor name stands in for the application's.
#include <cctype>
#include <string>
#include <string_view>

#include "foundation/ucnvmib.h"
#include "foundation/zotext.h"
#include "framework/baseconn.h"
#include "framework/basedescribe.h"
#include "framework/basedesc.h"
#include "framework/baseerr.h"
#include "framework/basereencode.h"
#include "framework/basesql.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"
#include "framework/basewide.h"
#include "resources/tzmessageids.h"

namespace {
// Calls a function for each byte offset of the text that lies outside string literals and
// comments, where the quote workarounds may change a character: a literal's value and a
// comment's text never change.
template <class Visit>
void forEachCharOutsideLiterals(std::string_view text, ZoTextEncoding mode, Visit visit)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'') {
            // To the closing apostrophe; a doubled one closes and reopens at once.
            const std::size_t close = text.find('\'', i + 1);
            i = close == std::string_view::npos ? text.size() : close + 1;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            const std::size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
        } else {
            const std::size_t next = nextCharOffset(text, i, mode);
            visit(i, next - i);
            i = next > i ? next : i + 1;
        }
    }
}

// The C type and buffer length of a current-row value by the SQL type of its column; false for
// a type the condition cannot carry (its value could not be read for the comparison).
bool currentRowValueType(const BaseIRDRecord& column, BaseCofCRecord& value)
{
    const SQLULEN length = column.length;
    switch (column.conciseType()) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR: value.cType = SQL_C_CHAR, value.bufferLength = static_cast<SQLLEN>(length + 1); break;
    case SQL_NUMERIC:
    case SQL_DECIMAL: value.cType = SQL_C_CHAR, value.bufferLength = column.precision + 3; break;
    case SQL_INTEGER: value.cType = SQL_C_LONG, value.bufferLength = 4; break;
    case SQL_SMALLINT: value.cType = SQL_C_SHORT, value.bufferLength = 2; break;
    case SQL_FLOAT:
    case SQL_DOUBLE: value.cType = SQL_C_DOUBLE, value.bufferLength = 8; break;
    case SQL_REAL: value.cType = SQL_C_FLOAT, value.bufferLength = 4; break;
    case SQL_TYPE_DATE: value.cType = SQL_C_TYPE_DATE, value.bufferLength = 6; break;
    case SQL_TYPE_TIME: value.cType = SQL_C_TYPE_TIME, value.bufferLength = 6; break;
    case SQL_TYPE_TIMESTAMP: value.cType = SQL_C_TYPE_TIMESTAMP, value.bufferLength = 16; break;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: value.cType = SQL_C_WCHAR, value.bufferLength = static_cast<SQLLEN>(length + 1); break;
    case SQL_BIT:
    case SQL_TINYINT: value.cType = SQL_C_TINYINT, value.bufferLength = 1; break;
    case SQL_BIGINT:
        value.cType = (column.recFlags & kRecUnsigned) ? SQL_C_UBIGINT : SQL_C_SBIGINT;
        value.bufferLength = 8;
        break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: value.cType = SQL_C_BINARY, value.bufferLength = static_cast<SQLLEN>(length + 1); break;
    default: return false;
    }
    value.sqlType = column.conciseType();
    value.length = length;
    value.precision = column.precision;
    value.scale = column.scale;
    return true;
}

constexpr std::uint32_t kWorkAroundDoubleQuoteToBackquote = 0x20000;
constexpr std::uint32_t kWorkAroundOrderByOrdinals = 0x40000000;
constexpr std::uint32_t kWorkAroundAppendForUpdate = 0x80000000;
constexpr std::uint32_t kWorkAround2RemoveBackquotes = kWorkAround2GraveQuote;
constexpr std::uint32_t kWorkAround2NoIdenticalText = 0x4000;
constexpr std::uint32_t kWorkAround2CloseOpenCursor = 0x10000;
constexpr SQLULEN kLongestComparedColumn = 4096;
}  // namespace

void BaseStatement::forgetPreparation()
{
    keptText.clear();
    hasKeptText = false;
    keptSqlString.reset();
    positionedCursorStatement = nullptr;
    currentRowParameters.clear();
    currentRowPrepared = currentRowConditionFixed = false;
    currentRowConditionRow = 0;
    parameterCount = 0;
    flags1 &= ~(kStmt1CurrentRowParameters | kStmt1ForUpdate);
    flags2 &= ~(kStmt2CurrentRow | kStmt2ReturnValue);
    clauses = {};
    preparedType_ = preparedObjectType_ = 0;
}

int BaseStatement::checkStatementText(SQLCHAR* statementText, SQLINTEGER textLength)
{
    if (!statementText) {
        postError(kKindNullPointer);
        return 1;
    }
    if (!BaseInString::isValidLength(statementText, textLength)) {
        postError(kKindInvalidLength);
        return 1;
    }
    return 0;
}

SQLRETURN BaseStatement::wideStatementText(SQLUSMALLINT function,
                                           SQLRETURN (BaseStatement::*narrow)(SQLCHAR*, SQLINTEGER),
                                           SQLWCHAR* statementText, SQLINTEGER textLength)
{
    BaseStatementCall call(*this, function, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    BaseWideArgument text;
    if (text.convert(statementText, textLength, connection_.narrowEncoding()) != 0)
        return call.exit(SQL_ERROR);
    wideEntry_ = true;
    const SQLRETURN rc = (this->*narrow)(text.text(), text.length32());
    wideEntry_ = false;
    return call.exit(rc);
}

int BaseStatement::connectionText(SQLCHAR* statementText, SQLINTEGER textLength, std::string& converted,
                                  std::string_view& text)
{
    const BaseInString in(statementText, textLength, connection_.narrowEncoding());
    text = in.view();
    // A connection that keeps UTF-8 text takes the application's code page into UTF-8 once, here.
    if (wideEntry_ || connection_.narrowEncoding() != ZoTextEncoding::Utf8 ||
        connection_.options().applicationCodePage == kMibUtf8 || text.empty())
        return 0;
    ReencodeSides sides;
    connection_.getAppEncoding(sides.encoding);
    sides.toInternal = true;
    ReencodeBuffer out;
    if (connection_.reencodeText(sides, text.data(), static_cast<SQLLEN>(text.size()), 0, out) != 0)
        return 1;
    converted.assign(static_cast<const char*>(out.data), out.length);
    text = converted;
    return 0;
}

SQLRETURN BaseStatement::prepare(SQLCHAR* statementText, SQLINTEGER textLength)
{
    BaseStatementCall call(*this, SQL_API_SQLPREPARE);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (checkStatementText(statementText, textLength) != 0)
        return call.exit(SQL_ERROR);
    const BaseConnectionOptions& settings = connection_.options();
    if (cursorState_ == BaseCursorState::CursorOpen) {
        if (!(settings.workArounds2 & kWorkAround2CloseOpenCursor)) {
            postError(kKindInvalidCursorState);
            return call.exit(SQL_ERROR);
        }
        if ((kind_ == BaseStatementKind::Prepared ? closeCursorKeepPrepared() : resetStatement(false, false)) != 0)
            return call.exit(SQL_ERROR);
    }
    if (settings.workArounds2 & kWorkAround2NoIdenticalText) {
        keptText.clear();
        hasKeptText = false;
    }
    std::string converted;
    std::string_view text;
    if (connectionText(statementText, textLength, converted, text) != 0)
        return call.exit(SQL_ERROR);

    // The earlier preparation of the same text stands only while it exists on the server and
    // nothing it was made with has changed since: the cursor attributes and SQL_ATTR_NOSCAN.
    const bool noScan = options.optionFlags & BaseStatementOptions::kNoScan;
    if (hasKeptText && text == keptText && cursorState_ >= BaseCursorState::Prepared &&
        cursorState_ != BaseCursorState::NeedData && !(options.optionFlags & BaseStatementOptions::kCursorChanged) &&
        noScan == preparedNoScan_) {
        SQLUINTEGER behavior = SQL_CB_DELETE;
        if (connection_.getInfoValue(SQL_CURSOR_COMMIT_BEHAVIOR, behavior) != 0)
            return call.exit(SQL_ERROR);
        if (behavior != SQL_CB_DELETE) {
            if (cursorState_ != BaseCursorState::Prepared && closeCursorKeepPrepared() != 0)
                return call.exit(SQL_ERROR);
            kind_ = BaseStatementKind::Prepared;
            return call.exit(SQL_SUCCESS);
        }
    }
    if (cursorState_ != BaseCursorState::Allocated && resetStatement(false, false) != 0)
        return call.exit(SQL_ERROR);
    // A preparation that failed before the reset leaves nothing this one could take for its own.
    forgetPreparation();
    kind_ = BaseStatementKind::Prepared;
    BaseSqlString sql(connection_.narrowEncoding());
    if (sql.assign(text, connection_.narrowEncoding()) != 0 || prepareStatementText(sql) != 0)
        return call.exit(SQL_ERROR);
    options.optionFlags &= ~BaseStatementOptions::kCursorChanged;
    return call.exit(SQL_SUCCESS);
}

SQLRETURN BaseStatement::prepareW(SQLWCHAR* statementText, SQLINTEGER textLength)
{
    return wideStatementText(SQL_API_SQLPREPARE, &BaseStatement::prepare, statementText, textLength);
}

int BaseStatement::prepareStatementText(BaseSqlString& text)
{
    BaseConnection& connection = connection_;
    const BaseConnectionOptions& settings = connection.options();
    const auto fail = [this] {
        resetStatement(false, false);
        return 1;
    };
    if (!hasKeptText) {
        keptText.assign(text.view());
        hasKeptText = true;
    }
    const bool noScan = options.optionFlags & BaseStatementOptions::kNoScan;
    preparedNoScan_ = noScan;

    if (settings.workArounds & kWorkAroundDoubleQuoteToBackquote) {
        char* bytes = text.data();
        forEachCharOutsideLiterals(text.view(), text.mode(), [bytes](std::size_t at, std::size_t length) {
            if (length == 1 && bytes[at] == '"')
                bytes[at] = '`';
        });
    }
    std::size_t markers = 0;
    bool returnValue = false;
    int callKind = 0;
    if (!noScan && connection.translateEscapes(text, false, &markers, &returnValue, &callKind) != 0)
        return fail();
    if (returnValue)
        flags2 |= kStmt2ReturnValue;
    callStatement = callKind != 0;

    const int type = text.classifyStatement();
    std::uint32_t analysis = 0;
    if (type == BaseSqlStatementType::Select || type == BaseSqlStatementType::Update ||
        type == BaseSqlStatementType::Delete)
        analysis |= BaseSqlAnalysis::CurrentOf;
    if (markers != 0 || noScan || returnValue)
        analysis |= BaseSqlAnalysis::Markers;
    if (analysis != 0) {
        const char* quotes = connection.quoteChars();
        text.setQuoteChars(quotes[0], quotes[1], quotes[2]);
        if ((settings.workArounds & kWorkAroundOrderByOrdinals) && type == BaseSqlStatementType::Select &&
            kind_ != BaseStatementKind::CatalogResult) {
            // Only where the select list names its columns: "*" before FROM hides what they are.
            std::string lower(text.view());
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::size_t star = lower.find('*');
            if (star == std::string::npos || lower.find("from") < star)
                analysis |= BaseSqlAnalysis::OrderByOrdinals;
        }
        if (text.analyzeStatement(analysis, &hiddenColumnCount) != 0)
            return fail();
        const std::size_t count = text.markerOffsets().size() + (returnValue ? 1 : 0);
        parameterCount = static_cast<std::uint16_t>(count > UINT16_MAX ? UINT16_MAX : count);
    }
    statementType = preparedType_ = type;
    objectType = preparedObjectType_ = text.objectType();
    positionedStatement = !text.cursorName().empty();
    clauses = {text.hasGroupBy, text.hasUnion, text.hasIntersect, text.hasHaving, text.multipleTables};
    // The driver may run the statement while preparing it (EXECUTE IMMEDIATE): the manual
    // transaction begins first.
    if (connection.beginTransactionIfNeeded() != 0)
        return 1;

    // FOR UPDATE is usable where the driver keeps update cursors, and not under autocommit when
    // the driver says that its server refuses them there.
    const bool autocommit = connection.attributes().autocommit == SQL_AUTOCOMMIT_ON;
    const bool forUpdateUsable = (connection.flags() & kConnForUpdateCursors) &&
        !(autocommit && (connection.flags() & kConnNoPositionedUnderAutocommit));
    bool appendedForUpdate = false;
    if (text.forUpdateOffset != 0) {
        flags1 |= kStmt1ForUpdate;
        if (!forUpdateUsable)
            text.removeForUpdate();
    } else if ((settings.workArounds & kWorkAroundAppendForUpdate) && type == BaseSqlStatementType::Select &&
               !text.hasGroupBy && !text.hasUnion && !text.hasIntersect && !text.hasHaving && forUpdateUsable &&
               options.concurrency != SQL_CONCUR_READ_ONLY) {
        if (text.appendForUpdate() != 0)
            return fail();
        flags1 |= kStmt1ForUpdate;
        appendedForUpdate = true;
    }
    if (settings.workArounds2 & kWorkAround2RemoveBackquotes) {
        std::string kept;
        const std::string_view sql = text.view();
        std::size_t copied = 0;
        forEachCharOutsideLiterals(sql, text.mode(), [&](std::size_t at, std::size_t length) {
            if (length == 1 && sql[at] == '`') {
                kept.append(sql.substr(copied, at - copied));
                copied = at + 1;
            }
        });
        if (copied != 0) {
            kept.append(sql.substr(copied));
            if (text.replaceSubstring({0, text.length()}, kept) != 0)
                return fail();
        }
    }
    if (positionedStatement && resolveWhereCurrentOf(text) != 0)
        return fail();

    // A current-row condition is prepared before each execution, with the values of that moment.
    // The driver may rewrite the text as it prepares it: a second attempt starts from the text
    // as it was.
    BaseSqlString before(text.mode());
    if (appendedForUpdate && before.copyFrom(text) != 0)
        return fail();
    BaseSqlString* prepared = &text;
    if (!(flags2 & kStmt2CurrentRow)) {
        if (prepareOnServer(text) != 0) {
            if (!appendedForUpdate)
                return fail();
            // The server refused the clause this pipeline added: once more without it.
            diagnostics().clear();
            releaseServerStatement(false);
            before.removeForUpdate();
            flags1 &= ~kStmt1ForUpdate;
            prepared = &before;
            if (prepareOnServer(before) != 0)
                return fail();
        }
        // The driver describes what the server told it; the sizes ODBC fixes by type come here.
        setDefaultColumnSizes(*this);
    }
    if ((flags2 & kStmt2CurrentRow) || (parameterCount != 0 && !(connection.flags() & kConnNoKeptSqlString))) {
        keptSqlString = makeOrReport<BaseSqlString>(text.mode());
        if (!keptSqlString || keptSqlString->copyFrom(*prepared) != 0)
            return fail();
    }
    cursorState_ = BaseCursorState::Prepared;
    return 0;
}

int BaseStatement::resolveWhereCurrentOf(BaseSqlString& text)
{
    BaseConnection& connection = connection_;
    // A row operation's own statement names its cursor statement directly: no name of the
    // application's can make it reach another statement's cursor.
    BaseStatement* cursor =
        positionedTarget ? positionedTarget : connection.findStatementByCursorName(text.textOf(text.cursorName()));
    if (!cursor) {
        postErrorMessage(kKindInvalidCursorName, kMsgCurrentOfNoCursor);
        return 1;
    }
    if (!(cursor->flags1 & kStmt1ForUpdate)) {
        postErrorMessage(kKindInvalidCursorName, kMsgCurrentOfNotForUpdate);
        return 1;
    }
    positionedCursorStatement = cursor;
    const bool autocommit = connection.attributes().autocommit == SQL_AUTOCOMMIT_ON;
    const std::uint32_t flags = connection.flags();
    // A scrollable cursor is never the server's update cursor: its rows are named by the condition.
    if (!(autocommit && (flags & kConnNoPositionedUnderAutocommit)) &&
        cursor->options.cursorType == SQL_CURSOR_FORWARD_ONLY) {
        const int type = text.statementType();
        if ((type == BaseSqlStatementType::Update && (flags & kConnPositionedUpdateOnServer)) ||
            (type == BaseSqlStatementType::Delete && (flags & kConnPositionedDeleteOnServer)))
            return text.replaceSubstring(text.cursorName(), cursor->getServerCursorName());
    }
    return buildCurrentRowCondition(*cursor, text);
}

int BaseStatement::buildCurrentRowCondition(BaseStatement& cursor, BaseSqlString& text)
{
    SQLSMALLINT count = 0;
    if (cursor.countResultColumns(count) != 0)
        return 1;
    char quote = ' ';
    if (connection_.getInfoChar(SQL_IDENTIFIER_QUOTE_CHAR, quote) != 0)
        return 1;
    std::vector<BaseCofCRecord> values;
    std::vector<std::size_t> markers;
    std::string condition;
    const std::size_t start = text.currentOfOffset;
    for (SQLSMALLINT n = 1; n <= count; ++n) {
        const BaseIRDRecord* column = cursor.ird().irdRecord(n);
        if (!column || !(column->driverFlags & kIrdComparable) || column->getColumnName().empty() ||
            column->length > kLongestComparedColumn || static_cast<SQLULEN>(column->precision) > kLongestComparedColumn)
            continue;
        BaseCofCRecord value;
        if (!currentRowValueType(*column, value))
            continue;
        value.column = static_cast<SQLUSMALLINT>(n);
        if (!values.empty())
            condition += " AND ";
        condition += '(';
        const std::string& name = column->getColumnName();
        if (quote == ' ' || quote == '\0') {
            condition += name;
        } else {
            // The name as a quoted identifier, its own quote characters doubled.
            condition += quote;
            for (char c : name) {
                condition += c;
                if (c == quote)
                    condition += quote;
            }
            condition += quote;
        }
        value.operatorOffset = start + condition.size() + 1;
        // Seven characters with the marker, so that IS NULL can take their place.
        value.like = column->searchable == SQL_PRED_CHAR;
        condition += value.like ? " LIKE  " : " =     ";
        markers.push_back(start + condition.size());
        condition += "?)";
        values.push_back(value);
    }
    if (values.empty()) {
        postErrorMessage(kKindInvalidCursorName, kMsgCurrentOfNoIdentity);
        return 1;
    }
    if (text.replaceSubstring({start, text.currentOfLength}, condition) != 0)
        return 1;
    // The current-row values follow the statement's own parameters, which parameterCount counts.
    for (std::size_t offset : markers)
        text.addMarkerOffset(offset);
    currentRowParameters = std::move(values);
    flags2 |= kStmt2CurrentRow;
    flags1 |= kStmt1CurrentRowParameters;
    return 0;
}
