// resources/tzcatalogue.h
//
// The message table inside the resource library: generated from texts/*.txt at build time,
// sorted by id, every text a UTF-16 literal. Only the library's own lookup reads it.
#pragma once

#include <cstddef>
#include <cstdint>

struct TzCatalogueEntry {
    std::uint32_t id;
    std::uint32_t length;  // UTF-16 units, without a terminator
    const char16_t* text;
};

extern const TzCatalogueEntry kTzCatalogue[];
extern const std::size_t kTzCatalogueSize;
