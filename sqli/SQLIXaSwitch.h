// sqli/SQLIXaSwitch.h
//
// The X/Open XA switch of the library: a transaction manager opens a resource manager by id
// with an XA open string, then starts, ends, prepares, commits and rolls back branches on it.
// Each id is served by one session: one the switch logs in from the open string, or the
// session a connection registered for the id (SQLIXaResourceManager.h), logged in again. Each
// branch verb is one request answered by the server's XA return code; XAER_RMERR (-3) stands
// for a failure before the server answered. No entry point posts to the caller's diagnostics.
#pragma once

#include "foundation/zoxa.h"

// The switch, filled once; it lives as long as the library.
const ZoXaSwitch& sqliXaSwitch();
