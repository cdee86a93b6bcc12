// foundation/zoobject.cpp
#include "foundation/zoobject.h"

#include "foundation/zomemory.h"

// Distinct objects never give 0, even with equal contents; ordering by value needs an override.
int ZoObject::compare(const ZoObject& other) const
{
    if (this == &other)
        return 0;
    return this < &other ? -1 : 1;
}

void* ZoObject::operator new(std::size_t size) noexcept { return allocOrReport(size); }
// Releases what allocOrReport gave, so the two must change together.
void ZoObject::operator delete(void* block) noexcept { freeMemory(block); }
