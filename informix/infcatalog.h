// informix/infcatalog.h
//
// The SQL texts of the Informix catalog queries and the rules that keep application input in
// them harmless: a value only ever as one quoted literal, a database name only when it is a
// plain name (or name@server). The texts are free functions of their inputs, so they can be
// compared with the expected texts without a server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A name the server takes unquoted: a letter, "_" or a non-ASCII character first, then also
// digits and "$".
bool isPlainIdentifier(std::string_view name);
// A database name that may stand before ":informix.systables": name or name@server.
bool isCatalogIdentifier(std::string_view name);
// The text between single quotes with every quote doubled; `widened` puts "%" inside the
// closing quote.
std::string quotedLiteral(std::string_view text, bool widened = false);

// The inputs of SQLTables' table list.
struct InfTablesQuery {
    std::optional<std::string> catalog;  // validated, not empty
    std::optional<std::string> schema;  // as the owner clause compares it
    std::optional<std::string> table;  // lower-cased unless delimited identifiers
    std::uint32_t typeFlags = 0;  // BaseTableTypeFlag, with SYNONYM added for an internal caller
    bool ownTablesOnly = false;  // ShowAllTables "0..."
    bool implicitTransactions = false;  // owners compared as stored
    std::string userName;
};
std::string tablesQueryText(const InfTablesQuery& query);
