// foundation/zomessages.h
//
// Message texts by id. The texts live in the companion resource library; until it is loaded (or
// when it is missing) every text is empty. A text is at most kMessageTextLimit UTF-16 units.
#pragma once

#include <cstdint>
#include <string>

constexpr std::size_t kMessageTextLimit = 512;

std::u16string loadMessageText(std::uint32_t id);

// Where texts come from: the resource library installs its lookup, tests install a table.
using ZoMessageSource = std::u16string (*)(std::uint32_t id);
void setMessageSource(ZoMessageSource source) noexcept;
