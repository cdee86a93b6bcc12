// testserver/tsfunctions.h
//
// Informix's built-in SQL functions that SQLite lacks or computes differently, registered on a
// session's connection under names of their own ("ifx_" and the Informix name), so the server's
// own SQL (column checks, catalog upkeep) keeps SQLite's functions. The rewriter maps the
// client's function names onto them (informixFunctionName) and writes `x + n UNITS u` as
// ifx_add_units. A function that fails sets an error message "ifx:<sqlcode>", which
// sqliteError turns back into that sqlcode.
#pragma once

#include <optional>
#include <string_view>

#include "testserver/tstypes.h"

struct sqlite3;

namespace ifxtest {

void registerInformixFunctions(sqlite3* db);

// The name a function of the client's SQL runs under, or empty to keep the client's name.
std::string_view informixFunctionName(std::string_view name);

// The Informix type of a function's result, when it does not depend on the arguments.
std::optional<IfxType> functionResultType(std::string_view name);

// The unit of `n UNITS unit` ("year" ... "fraction"), or false for a word that is none.
bool isUnitsWord(std::string_view word);

}  // namespace ifxtest
