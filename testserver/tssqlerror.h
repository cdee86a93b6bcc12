// testserver/tssqlerror.h
//
// SQLite failures as Informix sqlcodes: syntax -201, no such table -206 and column -217, table,
// index and column exists -310, -316, -328, no such index -319, wrong value count -236,
// duplicate key -239, NULL into NOT NULL -391, foreign key -691, the type checks of each column
// (range -1226, not a number -1213, too long -1207), other checks -530, locks -243, the cancel
// -213, anything else -999 with SQLite's message as parameter text.
#pragma once

#include "testserver/tsengine.h"

struct sqlite3;

namespace ifxtest {

// The error of the last failed call on db with result rc. position is left 0: the caller maps
// sqlite3_error_offset back into the client's text.
SqlError sqliteError(sqlite3* db, int rc);

}  // namespace ifxtest
