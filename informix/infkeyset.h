// informix/infkeyset.h
//
// The ROWID keyset of a keyset-driven cursor: at execution the keyset query reads the ROWID of
// every row of the result, and each fetch reads one row again through the row query by its
// ROWID, so a row deleted since the keyset was read is seen as deleted. Only a SELECT over one
// table whose rows stand for table rows can be keyed; for any other the caller falls back to a
// static cursor.
#pragma once

#include <string>
#include <string_view>

struct InfRowidKeysetTexts {
    std::string keysetQuery;  // "SELECT ROWID " and the text from its FROM on
    std::string rowQuery;  // the select list and ROWID of the one row "WHERE ROWID = ?"
};

// Builds both texts from a SELECT; false when its rows cannot be keyed: GROUP BY, UNION, several
// tables, DISTINCT or UNIQUE, an aggregate (COUNT, AVG, MIN, MAX, SUM), a "(" after the first
// select-list word, a marker in the select list, an ORDER BY item given by its position, or no
// FROM. With `keepForUpdate` a FOR UPDATE of the text stays on the row query (the caller asks
// for it when autocommit is off, so the row read is the row locked).
bool buildRowidKeyset(std::string_view text, bool keepForUpdate, InfRowidKeysetTexts& out);
