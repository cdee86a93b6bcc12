// testserver/tsdescribe.h
//
// The Informix types of a prepared query's result columns. A column SQLite traces back to a table
// column takes that column's type from the catalog; "expr::type" takes the cast type; COUNT is
// INTEGER, AVG FLOAT, MIN, MAX and SUM follow their column; any other expression takes the type of
// its value in the first row (INTEGER, INT8, FLOAT, VARCHAR(255) or BYTE), found by one step of
// the query at prepare time, and VARCHAR(255) when there is no row.
#pragma once

#include <vector>

#include "testserver/tscatalog.h"
#include "testserver/tsrewrite.h"

struct sqlite3_stmt;

namespace ifxtest {

struct ResultColumn {
    std::string name;
    IfxType type;
};

// Describes the first `count` columns of a prepared query; rewrite may be null (a view's own query).
std::vector<ResultColumn> describeResult(sqlite3* db, sqlite3_stmt* statement, int count, const Rewrite* rewrite,
                                         TypeCatalog& types);

// The catalog column a reference names among the statement's tables (by alias or name, else the
// first table that has it); null when unknown. "#n" names the table's n-th column (0-based).
const ColumnDef* resolveColumn(sqlite3* db, const ColumnRef& ref, const std::vector<TableRef>& tables,
                               TypeCatalog& types);

}  // namespace ifxtest
