// resources/tzresource.cpp
//
// The resource library's one export: the text of a message id. The driver never links this
// library; it loads it at run time beside its own file (foundation/zomessages.cpp) and reads its
// texts first; without it the driver answers from the copy of the table it carries itself.
// Texts live in static storage and never change.
#include <type_traits>

#include "foundation/zomessages.h"
#include "resources/tzcatalogue.h"

extern "C" __attribute__((visibility("default"))) const char16_t* tzResourceText(std::uint32_t id,
                                                                                 std::uint32_t* length)
{
    return tzCatalogueText(id, length);
}

// The driver looks the function up by name and calls it through this type.
static_assert(std::is_same_v<decltype(tzResourceText), ZoResourceTextFunction>);
