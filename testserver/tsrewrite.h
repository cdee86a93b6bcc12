// testserver/tsrewrite.h
//
// Turns the Informix SQL of a query or DML statement into SQL that SQLite runs, and notes what
// the engine needs to know about it: the kind of statement, the target of each parameter marker,
// the select list, FOR UPDATE and WHERE CURRENT OF. Rewrites: owner and database prefixes,
// "expr::type" casts, MATCHES, FOR UPDATE, WHERE CURRENT OF, TODAY, CURRENT, USER, DATETIME and
// INTERVAL literals, "MM/DD/YYYY" date strings, OUTER in a FROM list, Informix function names,
// TRIM ... FROM, UNITS arithmetic, DATE - DATE, synonyms, and double-quoted texts, which are
// strings unless delimited identifiers are on (or they name an owner or a SET column).
//
// Every token written keeps the offset of the token it came from, so SQLite's error offsets map
// back into the text the client sent.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testserver/tsengine.h"
#include "testserver/tstypes.h"

namespace ifxtest {

enum class SqlKind {
    Select,
    Insert,
    Update,
    Delete,
    Other
};

struct RewriteSettings {
    bool delimitedIdentifiers = false;
    std::string user;
    std::string database;
    std::size_t literalLimit = 256;  // longer string literals are refused with -280; 0: no limit
    std::uint32_t lvarcharMax = 32739;
    bool ansi = false;  // an ANSI database: no privileges for PUBLIC by default, synonyms private
    // The table a synonym stands for, empty for a name that is no synonym; unset: no synonyms.
    std::function<std::string(const std::string&)> synonymBase;
};

// A column a marker is compared with or assigned to; qualifier is a table name or alias.
struct ColumnRef {
    std::string qualifier, column;
    bool known() const { return !column.empty(); }
};

struct SelectItem {
    std::string name;  // alias, column name, or "(" expression ")"
    ColumnRef column;  // when the item is a plain column reference
    std::optional<IfxType> castType;  // when the item is "expr::type"
    std::string function;  // when the item is "f(column)" or "f(*)"
    ColumnRef argument;
    ColumnRef typeOf;  // an expression of that column's type (column + n UNITS u)
    bool star = false;
};

struct TableRef {
    std::string name, alias;
    std::size_t offset = 0;  // of the name in the client's text
};

struct Rewrite {
    std::string sql;
    SqlKind kind = SqlKind::Other;
    std::vector<TableRef> tables;  // in FROM lists and DML targets, in order
    std::size_t markers = 0;  // the client's markers, ?1 .. ?markers
    std::vector<ColumnRef> targets;  // per marker
    std::vector<SelectItem> items;  // the outermost select list
    std::vector<std::string> insertColumns;  // the INSERT's column list; empty: the table's order
    bool forUpdate = false;
    std::string currentOf;  // WHERE CURRENT OF: bound as ?(markers + 1)
    bool rowidCarrier = false;  // a one-table FOR UPDATE query: sql selects the row id last
    std::size_t rowidAt = 0;  // where the row id was added to sql
    bool rowidDropped = false;  // the statement runs sqlWithoutRowid()
    std::optional<std::size_t> rowidNamed;  // the offset of a ROWID the client's text names
    // The text without the row id, for tables that have none (views). Error positions found in
    // it map back as long as they lie before the select list's end.
    std::string sqlWithoutRowid() const;

    // The 1-based offset into the client's text of an SQLite error offset (-1: none).
    std::uint16_t sourcePosition(int sqliteOffset) const;
    std::vector<std::pair<std::size_t, std::size_t>> offsets;  // (offset in sql, offset in source)
};

bool rewriteSql(std::string_view text, const RewriteSettings& settings, Rewrite& out, SqlError& error);

// The SQLite expression of CURRENT with qualifier q, as the text a DATETIME of q is stored as.
std::string currentExpression(Qualifier q);

// The kind of statement a text starts with, from its first word.
SqlKind sqlKindOf(const std::vector<Token>& tokens);

// Strips an owner ("owner".t, owner.t) or database ("db:") prefix from a table name at tokens[pos],
// advancing pos past the name; false with an error for another database or a remote one.
bool readTableName(const std::vector<Token>& tokens, std::size_t& pos, const RewriteSettings& settings,
                   std::string& name, SqlError& error);

}  // namespace ifxtest
