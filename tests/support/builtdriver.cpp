// tests/support/builtdriver.cpp
#include "support/builtdriver.h"

#include <cstdlib>
#include <filesystem>

// Joins the build directory from the environment with a fixed library path, returning it only if
// that file exists.
std::string builtDriverPath()
{
    const char* build = std::getenv("TZ_BUILD_DIR");
    if (!build)
        return {};
    std::string driver = std::string(build) + "/lib/tzifcl24.so";
    return std::filesystem::exists(driver) ? driver : std::string();
}
