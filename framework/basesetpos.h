// framework/basesetpos.h
//
// The table a row operation of SQLSetPos and SQLBulkOperations changes, when the driver names
// no base table for the columns: the one table after the query's first FROM outside
// parentheses. A FROM inside a sub-query of the select list never counts, and a query over a
// second table, a join or a derived table has no such table (the operation is refused rather
// than aimed at a table guessed).
#pragma once

#include <string>
#include <string_view>

// The table as the query writes it (owner and database prefixes kept), empty for none.
std::string positionedTableOfQuery(std::string_view text);
