// foundation/zomodule.cpp
#include "foundation/zomodule.h"

#include <dlfcn.h>

// Asks dladdr which loaded module contains this function's own address.
std::string zoModulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&zoModulePath), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}
