// foundation/zomodule.h
//
// Where the driver library itself lives. The driver finds its companion files (the resource
// library, the XA library's path for the coordinator) beside its own file, found with dladdr.
#pragma once

#include <string>

// The full path of the module that holds this code; empty when the loader cannot tell.
std::string zoModulePath();
