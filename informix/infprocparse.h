// informix/infprocparse.h
//
// The parameters and result types of a stored procedure, read from its own source text: the
// server's catalog keeps no table of them. The header CREATE PROCEDURE|FUNCTION name(...)
// [RETURNING|RETURNS ...], its comments taken out, is walked item by item; each declared type
// becomes an ODBC type, size, digits and type name, and a LIKE table.column declaration asks
// the server for that column's type.
// The parser knows nothing of the connection: the type names and the lookup come in a context,
// so every rule can be checked without a server.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One parameter (SQL_PARAM_INPUT, with its name) or one RETURNING type (SQL_RESULT_COL, no name).
struct InfProcedureItem {
    std::string name;
    std::int16_t columnType = 0;
    std::int16_t dataType = 0;  // 0: no type could be told
    std::string typeName;
    std::int32_t columnSize = 0;
    std::int16_t decimalDigits = 0;
    std::optional<std::string> defaultValue;
    std::uint16_t ordinal = 0;  // from 1 among the parameters, and again among the return types
};

struct InfProcedureParseContext {
    // LVARCHAR and a VARCHAR without a size are 32739 long from version 9.40 on, else 2048.
    bool longLvarchar = true;
    // The type name of the type-information row with this local-name id; null when the
    // connection has no such row (the item's type name is then empty).
    std::function<const char*(std::uint16_t localTypeNameId)> typeName;
    // The Informix type code and encoded length of `table`.`column`: false when the server could
    // not tell (the item is then reported without a type). `table` may be db:owner.name.
    std::function<bool(std::string_view table, std::string_view column, std::uint16_t& type, std::uint32_t& length)>
        describeColumn;
};

// The longest source text collected for one procedure; a longer one fails the catalog call.
constexpr std::size_t kInfProcedureTextLimit = 32767;

// Whether the collected text holds the whole header: a ";" outside quotes and comments, or END
// PROCEDURE outside quotes, comments and parentheses.
bool isProcedureHeaderComplete(std::string_view text);

// Every item of the header in `text`, parameters first; none when the text has no CREATE,
// PROCEDURE or FUNCTION, or no parameter list.
std::vector<InfProcedureItem> parseProcedureHeader(std::string_view text, const InfProcedureParseContext& context);

// The first position of `token` in `text` that is not inside a quoted string (nor inside
// parentheses with `outsideParentheses`), ignoring the case of ASCII letters; also inside a
// longer word. npos when there is none.
std::size_t findTokenOutsideQuotes(std::string_view text, std::string_view token, bool outsideParentheses);
