// resources/tzbuiltintexts.cpp
//
// The driver's own copy of the message catalogue, linked into the driver: the texts it gives
// when the resource library cannot be loaded (a driver copied without the library beside it and
// none on the search path). The library stays the first source (foundation/zomessages.cpp).
#include <type_traits>

#include "foundation/zomessages.h"
#include "resources/tzcatalogue.h"

const char16_t* builtInMessageText(std::uint32_t id, std::uint32_t* length) { return tzCatalogueText(id, length); }

static_assert(std::is_same_v<decltype(builtInMessageText), ZoResourceTextFunction>);
