// testserver/tssqlerror.cpp
//
// The mapping is by result code first, then by the wording of SQLite's message, whose forms are
// stable across SQLite versions for the conditions below.
#include "testserver/tssqlerror.h"

#include <sqlite3.h>

#include <string>

#include "testserver/tscodes.h"

namespace ifxtest {

namespace {

// rfind from position 0 can only match at the very start, so a long message is not searched.
bool startsWith(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

// The text after `prefix`, without a schema or table qualifier before its last '.'.
std::string nameAfter(const std::string& message, std::string_view prefix)
{
    // The prefix is only measured here, not checked: callers match the message or the result code
    // first. "no such table: main.orders" leaves "main.orders", which becomes "orders".
    std::string name = message.substr(prefix.size());
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

}  // namespace

SqlError sqliteError(sqlite3* db, int rc)
{
    // Copied at once, because the buffer of sqlite3_errmsg belongs to the connection and later
    // calls overwrite it.
    std::string m = sqlite3_errmsg(db);
    auto error = [&](std::int16_t code, std::string param = {}, std::int16_t isam = 0) {
        return SqlError{.sqlcode = code, .param = std::move(param), .isam = isam};
    };
    // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, gives 2067 & 0xFF = 19,
    // SQLITE_CONSTRAINT. The inner switch needs the full extended rc; a caller that passes a bare
    // 19 gets its default, a duplicate key.
    switch (rc & 0xFF) {
    case SQLITE_INTERRUPT: return error(sqlcode::Interrupted);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return error(sqlcode::Locked, {}, -107);
    case SQLITE_CONSTRAINT:
        switch (rc) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY: return error(sqlcode::DuplicateKey, {}, -100);
        case SQLITE_CONSTRAINT_NOTNULL:
            return error(sqlcode::NullNotAllowed, nameAfter(m, "NOT NULL constraint failed: "));
        case SQLITE_CONSTRAINT_FOREIGNKEY: return error(sqlcode::ForeignKey);
        case SQLITE_CONSTRAINT_CHECK: {
            // "CHECK constraint failed: ts$range$qty" gives the name "ts$range$qty", and the text
            // after its last '$' gives the column "qty". A message without a colon leaves both
            // empty.
            std::string name = m.substr(m.find(':') == std::string::npos ? m.size() : m.find(':') + 2);
            std::string column = name.substr(name.rfind('$') == std::string::npos ? 0 : name.rfind('$') + 1);
            if (startsWith(name, "ts$range$"))
                return error(sqlcode::OutOfRange, column);
            if (startsWith(name, "ts$type$"))
                return error(sqlcode::NotNumeric, column);
            if (startsWith(name, "ts$length$"))
                return error(sqlcode::ValueTooLong, column);
            return error(sqlcode::CheckFailed, name);
        }
        default: return error(sqlcode::DuplicateKey, {}, -100);
        }
    default: break;
    }
    // std::stoi throws when no number follows the prefix, so such a message has to read like
    // "ifx:-1213", which gives -1213.
    if (startsWith(m, "ifx:"))  // a failure of one of the server's Informix functions
        return error(static_cast<std::int16_t>(std::stoi(m.substr(4))));
    if (startsWith(m, "no such table: "))
        return error(sqlcode::NoSuchTable, nameAfter(m, "no such table: "));
    if (startsWith(m, "no such view: "))
        return error(sqlcode::NoSuchTable, nameAfter(m, "no such view: "));
    if (startsWith(m, "no such column: "))
        return error(sqlcode::NoSuchColumn, nameAfter(m, "no such column: "));
    if (startsWith(m, "unknown column \"")) {  // of a FOREIGN KEY's column list
        // The prefix has 16 characters including its opening quote; the name ends before the
        // closing one.
        std::string name = m.substr(16);
        return error(sqlcode::NoSuchColumn, name.substr(0, name.find('"')));
    }
    if (startsWith(m, "no such index: "))
        return error(sqlcode::NoSuchIndex, nameAfter(m, "no such index: "));
    if (startsWith(m, "duplicate column name: "))
        return error(sqlcode::ColumnExists, nameAfter(m, "duplicate column name: "));
    // For "table orders already exists" the name starts at 6 and the next space is at 12, so 6
    // characters are taken: "orders".
    if (startsWith(m, "table ") && m.find("already exists") != std::string::npos)
        return error(sqlcode::TableExists, m.substr(6, m.find(' ', 6) - 6));
    if (startsWith(m, "index ") && m.find("already exists") != std::string::npos)
        return error(sqlcode::IndexExists, m.substr(6, m.find(' ', 6) - 6));
    if (m.find("values for") != std::string::npos || m.find("values were supplied") != std::string::npos)
        return error(sqlcode::WrongValueCount);
    if (m.find("syntax error") != std::string::npos || startsWith(m, "incomplete input") ||
        startsWith(m, "unrecognized token"))
        return error(sqlcode::SyntaxError);
    return error(sqlcode::NotImplemented, m);
}

}  // namespace ifxtest
