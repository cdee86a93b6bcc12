// foundation/zomessages.cpp
#include "foundation/zomessages.h"

#include <atomic>

namespace {
std::atomic<ZoMessageSource> messageSource{nullptr};
}

std::u16string loadMessageText(std::uint32_t id)
{
    ZoMessageSource source = messageSource.load(std::memory_order_acquire);
    if (!source)
        return {};
    std::u16string text = source(id);
    if (text.size() > kMessageTextLimit)
        text.resize(kMessageTextLimit);
    return text;
}

void setMessageSource(ZoMessageSource source) noexcept { messageSource.store(source, std::memory_order_release); }
