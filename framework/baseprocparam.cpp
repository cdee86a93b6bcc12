// framework/baseprocparam.cpp
//
// The description of a procedure call's parameters: the call's text names the procedure and
// shows which of its arguments are "?" markers; the procedure's own parameters come from the
// SQLProcedureColumns result of a statement of its own, and marker k is described by the
// parameter at the k-th marker's place in the argument list. The name goes to that result
// with its wildcards escaped, so my_proc never also lists the parameters of myXproc, and only
// parameter rows are read (result columns count their ordinals again from 1).
#include <string>
#include <string_view>
#include <vector>

#include "framework/baseconn.h"
#include "framework/baseerr.h"
#include "framework/baseinfo.h"
#include "framework/baseprocs.h"
#include "framework/basestmt.h"
#include "resources/tzmessageids.h"

namespace {
bool isNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#' || c == '_' || c >= 0x80;
}
bool isNamePart(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// What a call's text says: the parts of the procedure name and, per argument, whether it is a
// marker.
struct CallText {
    std::vector<std::string> nameParts;
    std::vector<bool> markers;
};

void skipBlanks(std::string_view text, std::size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
}

// false when the text is no [{][? =] call name[(arguments)][}].
bool parseCallText(std::string_view text, CallText& call)
{
    std::size_t at = 0;
    skipBlanks(text, at);
    if (at < text.size() && text[at] == '{')
        ++at;
    skipBlanks(text, at);
    if (at < text.size() && text[at] == '?') {
        ++at;
        skipBlanks(text, at);
        if (at >= text.size() || text[at] != '=')
            return false;
        ++at;
        skipBlanks(text, at);
    }
    static constexpr std::string_view kCall = "call";
    if (text.size() - at <= kCall.size())
        return false;
    for (std::size_t i = 0; i < kCall.size(); ++i)
        if ((text[at + i] | 0x20) != kCall[i])
            return false;
    at += kCall.size();
    if (at < text.size() && isNamePart(static_cast<unsigned char>(text[at])))
        return false;  // a word that only begins with "call"
    skipBlanks(text, at);
    // The name: identifiers and quoted identifiers joined by ".".
    for (;;) {
        const std::size_t start = at;
        if (at < text.size() && text[at] == '"') {
            for (++at; at < text.size(); ++at)
                if (text[at] == '"' && !(at + 1 < text.size() && text[at + 1] == '"'))
                    break;
                else if (text[at] == '"')
                    ++at;
            if (at >= text.size())
                return false;
            ++at;
        } else if (at < text.size() && isNameStart(static_cast<unsigned char>(text[at]))) {
            while (at < text.size() && isNamePart(static_cast<unsigned char>(text[at])))
                ++at;
        } else {
            return false;
        }
        call.nameParts.emplace_back(text.substr(start, at - start));
        if (at < text.size() && text[at] == '.') {
            ++at;
            continue;
        }
        break;
    }
    if (call.nameParts.size() > 3)
        return false;
    skipBlanks(text, at);
    if (at >= text.size() || text[at] != '(')
        return true;  // no argument list
    // The arguments, split at commas outside quotes and parentheses.
    int depth = 0;
    char quote = 0;
    std::string argument;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (quote) {
            if (c == quote)
                quote = 0;
            argument += c;
            continue;
        }
        if (c == '\'' || c == '"')
            quote = c;
        else if (c == '(')
            ++depth;
        else if ((c == ',' || c == ')') && depth == 0) {
            const std::size_t first = argument.find_first_not_of(" \t\r\n");
            const std::size_t last = argument.find_last_not_of(" \t\r\n");
            const std::string_view trimmed = first == std::string::npos
                ? std::string_view()
                : std::string_view(argument).substr(first, last - first + 1);
            if (!(c == ')' && trimmed.empty() && call.markers.empty()))
                call.markers.push_back(trimmed == "?");
            argument.clear();
            if (c == ')')
                return true;
            continue;
        } else if (c == ')')
            --depth;
        argument += c;
    }
    return false;  // the list is not closed
}

SQLCHAR* narrow(std::string& text) { return reinterpret_cast<SQLCHAR*>(text.data()); }
}  // namespace

int BaseStatement::describeProcedureParam(SQLUSMALLINT parameter, SQLSMALLINT* sqlType, SQLULEN* size,
                                          SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable)
{
    auto answer = [&](SQLSMALLINT type, SQLULEN columnSize, SQLSMALLINT digits, SQLSMALLINT canBeNull) {
        if (sqlType)
            *sqlType = type;
        if (size)
            *size = columnSize;
        if (decimalDigits)
            *decimalDigits = digits;
        if (nullable)
            *nullable = canBeNull;
        return 0;
    };
    CallText call;
    if (!hasKeptText || !parseCallText(keptText, call))
        return getParameterDescription(parameter, sqlType, size, decimalDigits, nullable);
    const bool returnValue = flags2 & kStmt2ReturnValue;
    // The catalog lists no return value of an Informix routine: it is described as INTEGER.
    if (returnValue && parameter == 1)
        return answer(SQL_INTEGER, 10, 0, SQL_NULLABLE);

    SQLUINTEGER identifierCase = 0;
    char escape = 0;
    if (connection().getInfoValue(SQL_IDENTIFIER_CASE, identifierCase) != 0 ||
        connection().getInfoChar(SQL_SEARCH_PATTERN_ESCAPE, escape) != 0)
        return 1;
    for (std::string& part : call.nameParts)
        if (part.front() != '"' && identifierCase == SQL_IC_UPPER)
            for (char& c : part)
                c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    std::string procedure = call.nameParts.back(), schema, catalog;
    bool haveCatalog = false;
    if (call.nameParts.size() >= 2)
        schema = call.nameParts[call.nameParts.size() - 2];
    else {
        InfoAnswer user;
        if (connection().getInfoValue(SQL_USER_NAME, user) != 0)
            return 1;
        schema = user.text;
    }
    if (call.nameParts.size() == 3) {
        catalog = call.nameParts[0];
        haveCatalog = true;
    }
    if (escape != 0) {
        // The name is a pattern to SQLProcedureColumns: its wildcards stand for themselves.
        auto escaped = [escape](const std::string& text) {
            std::string out;
            for (const char c : text) {
                if (c == '%' || c == '_' || c == escape)
                    out += escape;
                out += c;
            }
            return out;
        };
        procedure = escaped(procedure);
        schema = escaped(schema);
    }

    std::unique_ptr<BaseStatement> lister = connection().allocateStatement();
    if (!lister)
        return 1;
    // Its diagnostics go to this statement's list, the current one of the call.
    int failed = lister->checkCatalogCallState();
    if (failed == 0)
        failed = lister->buildProcedureColumnsResult(haveCatalog ? narrow(catalog) : nullptr, SQL_NTS, narrow(schema),
                                                     SQL_NTS, narrow(procedure), SQL_NTS, nullptr, 0);
    struct Parameter {
        std::int32_t ordinal, dataType, size, digits, nullable;
    };
    std::vector<Parameter> parameters;
    if (failed == 0) {
        for (const BaseCatalogRow& row : lister->catalogInfo->rows()) {
            const std::int32_t columnType = row.values[4].number;
            if (columnType != SQL_PARAM_INPUT && columnType != SQL_PARAM_INPUT_OUTPUT && columnType != SQL_PARAM_OUTPUT)
                continue;
            auto value = [&](std::size_t i) { return row.values[i].null ? 0 : row.values[i].number; };
            parameters.push_back({value(17), value(5), value(7), value(9), value(11)});
        }
    }
    if (lister->resetStatement(true, false) != 0)
        failed = 1;
    if (failed != 0)
        return 1;
    if (parameters.empty()) {
        postErrorMessage(kKindGeneralError, kMsgProcedureNotFound);
        return 1;
    }
    // The marker asked for, by its place among the call's arguments.
    const SQLUSMALLINT marker = static_cast<SQLUSMALLINT>(parameter - (returnValue ? 1 : 0));
    std::size_t place = 0;
    for (SQLUSMALLINT seen = 0; place < call.markers.size(); ++place)
        if (call.markers[place] && ++seen == marker)
            break;
    if (place >= call.markers.size()) {
        postError(kKindSyntaxError);
        return 1;
    }
    for (const Parameter& p : parameters)
        if (p.ordinal == static_cast<std::int32_t>(place + 1))
            return answer(static_cast<SQLSMALLINT>(p.dataType), static_cast<SQLULEN>(p.size),
                          static_cast<SQLSMALLINT>(p.digits), static_cast<SQLSMALLINT>(p.nullable));
    postError(kKindSyntaxError);  // more arguments than the procedure has parameters
    return 1;
}
