// foundation/zomessages.h
//
// Message texts by id. The texts live in a companion resource library named after the driver
// module, its base name followed by "R" ("tzifcl24.so" -> "tzifcl24R.so"), loaded from the
// driver's own directory and otherwise by bare name through the loader's search path. The first
// environment takes a counted reference and the last one releases it. While no library is
// loaded, the texts come from the copy of the catalogue built into the driver, so a driver
// copied without its library still speaks; nothing here posts a diagnostic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The longest text handed out, in UTF-16 units.
constexpr std::size_t kMessageTextLimit = 512;

// What the resource library exports, found by name: the UTF-16 text of an id (not terminated)
// and its length in units, or null when the library has no text for the id.
using ZoResourceTextFunction = const char16_t*(std::uint32_t id, std::uint32_t* length);
inline constexpr char kResourceTextSymbol[] = "tzResourceText";

// The text of a message id: from the resource library when one is loaded, else from the
// built-in catalogue; empty when the id has none. Cut to kMessageTextLimit units, never inside a
// surrogate pair. May throw std::bad_alloc.
std::u16string loadMessageText(std::uint32_t id);

// The built-in catalogue (resources/tzbuiltintexts.cpp), in the resource library's form.
const char16_t* builtInMessageText(std::uint32_t id, std::uint32_t* length);

// Takes a counted reference to the resource library, loading it when it is not loaded yet. A
// failed load is no error (texts stay empty), so the answer is always true.
bool loadTaskResources() noexcept;
// Drops a reference; the last one unloads the library.
void freeTaskResources() noexcept;
bool resourceLibraryLoaded() noexcept;
int resourceReferenceCount() noexcept;

// The resource library's file name for a module file name: "tzifcl24.so", "tzifcl24.so.6" and
// "tzifcl24" all give "tzifcl24R.so".
std::string resourceLibraryName(std::string_view moduleFileName);

// Tests: the module whose companion library is loaded (default: the module holding this code,
// found with dladdr); an empty path restores the default. Takes effect at the next load.
void setResourceModulePathForTesting(std::string_view modulePath);

// Tests: a table that answers in place of the resource library; nullptr restores the library.
using ZoMessageSource = std::u16string (*)(std::uint32_t id);
void setMessageSource(ZoMessageSource source) noexcept;
