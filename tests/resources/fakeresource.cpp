// tests/resources/fakeresource.cpp
//
// A resource library whose texts differ from the catalogue's, for the test that the driver reads
// a loaded library before its built-in catalogue: built as tests/fakeresources/fakeR.so, it
// answers one id and no other.
#include <cstdint>

#include "resources/tzmessageids.h"

extern "C" __attribute__((visibility("default"))) const char16_t* tzResourceText(std::uint32_t id,
                                                                                 std::uint32_t* length)
{
    static constexpr char16_t kText[] = u"Informix, from the library";
    if (id != kMsgDbmsName)
        return nullptr;
    if (length)
        *length = sizeof kText / sizeof kText[0] - 1;
    return kText;
}
