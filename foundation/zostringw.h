// foundation/zostringw.h
//
// UTF-16 strings. ZoStringW holds diagnostic and message texts whatever encoding they came from,
// with the conversions from narrow text in an encoding mode and back; ZoParamStringW is a message
// template whose numbered markers (foundation/zomarkers.h) are filled one parameter at a time.
// Operations that return int give 0 for success and 1 after the diagnostic was posted; nothing
// here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/zoencoding.h"
#include "foundation/zoobject.h"
#include "foundation/zostring.h"

class ZoStringW : public ZoObject {
public:
    ZoStringW() = default;

    void clear() noexcept;
    int assign(std::u16string_view text) noexcept;
    // Narrow text converted from its mode: Utf8 strictly (invalid text posts kMsgConversionFailed with SQLSTATE
    // 01004), Utf16 as native UTF-16 units in the bytes, every other mode from the ANSI code page.
    int assign(std::string_view text, ZoTextEncoding mode) noexcept;
    int reserve(std::size_t units) noexcept;
    int append(std::u16string_view text) noexcept;
    // Each byte becomes one unit, without code-page conversion.
    int appendBytes(std::string_view bytes) noexcept;
    // The first occurrence at a character start at or after `from`; length() when there is none.
    std::size_t find(std::u16string_view pattern, std::size_t from = 0) const noexcept;
    int replace(std::size_t pos, std::size_t oldLength, std::u16string_view text) noexcept;
    // Every occurrence, scanning on after each inserted text.
    int replaceAll(std::u16string_view pattern, std::u16string_view replacement) noexcept;
    // A narrow copy kept in the string until the next call: UTF-8 for mode Utf8 (the low byte of
    // each unit when the text is not valid UTF-16), else the ANSI code page. "Out Of Memory" when
    // no copy can be made.
    const char* toNarrow(ZoTextEncoding mode) noexcept;

    std::u16string_view view() const noexcept { return text_; }
    const char16_t* c_str() const noexcept { return text_.c_str(); }
    std::size_t length() const noexcept { return text_.size(); }
    // Ordering: compareCountedNoCaseW (foundation/zotext.h).
    int compare(const ZoObject& other) const override;

protected:
    std::u16string text_;
    std::string narrow_;
};

class ZoParamStringW : public ZoStringW {
public:
    // Each clears the string and starts the parameter count over.
    int setTemplate(std::string_view text, ZoTextEncoding mode) noexcept;
    int setTemplateW(std::u16string_view text) noexcept;
    // Each fills every copy of the next text or number marker; a template without the marker
    // stays as it is. Success clears the failure flag, failure sets it.
    int substituteText(std::u16string_view text) noexcept;
    int substituteString(const ZoStringW& text) noexcept { return substituteText(text.view()); }
    int substituteUnsigned(std::uint32_t value) noexcept;
    int substituteInt(std::int32_t value) noexcept;
    bool failed() const noexcept { return state_.failed(); }

private:
    int fill(bool number, std::u16string_view value) noexcept;
    ZoTemplateState state_;
};
