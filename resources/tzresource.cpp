// resources/tzresource.cpp
//
// The resource library's one export: the text of a message id. The driver never links this
// library; it loads it at run time beside its own file (foundation/zomessages.cpp), so a build
// without it still runs, with empty texts. Texts live in static storage and never change.
#include <algorithm>
#include <type_traits>

#include "foundation/zomessages.h"
#include "resources/tzcatalogue.h"

extern "C" __attribute__((visibility("default"))) const char16_t* tzResourceText(std::uint32_t id,
                                                                                 std::uint32_t* length)
{
    const TzCatalogueEntry* begin = kTzCatalogue;
    const TzCatalogueEntry* end = kTzCatalogue + kTzCatalogueSize;
    const TzCatalogueEntry* it =
        std::lower_bound(begin, end, id, [](const TzCatalogueEntry& e, std::uint32_t key) { return e.id < key; });
    if (it == end || it->id != id)
        return nullptr;
    if (length)
        *length = it->length;
    return it->text;
}

// The driver looks the function up by name and calls it through this type.
static_assert(std::is_same_v<decltype(tzResourceText), ZoResourceTextFunction>);
