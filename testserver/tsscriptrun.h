// testserver/tsscriptrun.h
//
// The conversation of a scripted server's connection (tsscript.h holds the script itself).
#pragma once

#include "testserver/tsconversation.h"

namespace ifxtest {

// Serves one connection from the server's script until it ends.
void runScripted(Conversation& talk);

}  // namespace ifxtest
