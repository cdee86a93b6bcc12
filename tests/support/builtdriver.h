// tests/support/builtdriver.h
//
// Where this build put the driver library (its resource library lies beside it), for tests that
// load the real message catalogue.
#pragma once

#include <string>

// TZ_BUILD_DIR/lib/tzifcl24.so, or empty when the test runs outside the build (ctest sets
// TZ_BUILD_DIR) or the driver was not built.
std::string builtDriverPath();
