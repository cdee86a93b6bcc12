// sqli/SQLIKeptText.cpp
//
// The session's kept login values. explicit_bzero is used for the wipe because a plain memset
// of memory about to be freed may be dropped by the compiler.
#include "sqli/SQLIKeptText.h"

#include <string.h>

#include "foundation/zomemory.h"

bool SQLIKeptText::assign(std::string_view text) noexcept
{
    clear();
    text_ = duplicateCountedText(text.data(), text.size());
    if (!text_)
        return false;
    length_ = text.size();
    return true;
}

void SQLIKeptText::clear() noexcept
{
    if (text_)
        explicit_bzero(text_, length_);
    freeMemory(text_);
    text_ = nullptr;
    length_ = 0;
}
