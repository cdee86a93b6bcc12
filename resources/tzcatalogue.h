// resources/tzcatalogue.h
//
// The message table: generated from texts/*.txt at build time, sorted by id, every text a UTF-16
// literal. The resource library carries it, and the driver carries a copy of its own for the
// time the library cannot be loaded (tzbuiltintexts.cpp); both look texts up here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

struct TzCatalogueEntry {
    std::uint32_t id;
    std::uint32_t length;  // UTF-16 units, without a terminator
    const char16_t* text;
};

extern const TzCatalogueEntry kTzCatalogue[];
extern const std::size_t kTzCatalogueSize;

// The text of an id (not terminated) with its length in units, or null when the id has none.
inline const char16_t* tzCatalogueText(std::uint32_t id, std::uint32_t* length)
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
