// sqli/SQLIValue.cpp
//
// The value set: a counted array of SQLIValue entries made through the nothrow allocator, so a
// description or parameter list that cannot be made answers SQLI_NO_MEMORY after the
// out-of-memory report instead of throwing. Entries own only their names.
#include "sqli/SQLIValue.h"

#include <new>

#include "foundation/zomemory.h"

bool SQLIValue::isSmartLob() const
{
    switch (type()) {
    case SQLI_TYPE_BYTE:
    case SQLI_TYPE_TEXT:
    case SQLI_TYPE_EXTENDED_VARIABLE:
    case SQLI_TYPE_EXTENDED_FIXED: {
        const std::uint32_t id = effectiveId();
        return id == kSQLIExtendedBlob || id == kSQLIExtendedClob;
    }
    default: return false;
    }
}

SQLIResult SQLIValueSet::resize(std::size_t count)
{
    if (count > 65535)
        return SQLI_PROTOCOL_ERROR;
    clear();
    if (count == 0)
        return SQLI_OK;
    auto* entries = static_cast<SQLIValue*>(allocOrReport(count * sizeof(SQLIValue)));
    if (!entries)
        return SQLI_NO_MEMORY;
    for (std::size_t i = 0; i < count; ++i)
        new (entries + i) SQLIValue();
    entries_ = entries;
    count_ = count;
    return SQLI_OK;
}

void SQLIValueSet::clear()
{
    for (std::size_t i = 0; i < count_; ++i)
        entries_[i].~SQLIValue();
    freeMemory(entries_);
    entries_ = nullptr;
    count_ = 0;
}
