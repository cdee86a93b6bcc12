// testserver/tssession.h
//
// The engine-mode conversation of one connection: the login with its checks, then each request
// element by element against the session's statements and cursors, the reply written as the
// elements go and sent whole at END. The SQL itself is the engine's (tsengine.h).
//
// Error replies follow one rule: the error element is the reply's first element, except after
// EXECUTE, whose error follows what the request wrote before it; everything after the failing
// element up to END is read and ignored.
#pragma once

#include "testserver/tsconversation.h"

namespace ifxtest {

// Serves one connection in engine mode until it ends.
void runEngine(Conversation& talk);

}  // namespace ifxtest
