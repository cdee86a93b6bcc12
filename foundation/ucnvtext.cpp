// foundation/ucnvtext.cpp
//
// One-off conversions to UTF-16 with ICU's own substitution: the converter is reset, the text
// converted as a whole (the output grows until it fits), and the converter left reset.
#include "foundation/ucnvtext.h"

#include <new>

#include "foundation/ucnvconv.h"
#include "foundation/ucnvint.h"
#include "foundation/zoerror.h"
#include "foundation/zomemory.h"

// Converts narrow text to UTF-16 and builds error records from the result. utf16FromMib opens a
// converter, runs utf16FromConverter with it and closes it again. The two createError functions
// differ only in which of these they pass to createConverted, which then has the list make the
// record. A converter passed in stays the caller's, but loses any to-Unicode state it held.
int utf16FromConverter(UConverter* converter, std::string_view text, std::u16string& out) noexcept
{
    try {
        out.clear();
        if (!converter || (!text.data() && !text.empty()))
            return postConversionResult(kConversionFailed);
        ucnv_resetToUnicode(converter);
        // The 8 spare units give even an empty text a real buffer; a size of 0 would stay 0 when
        // doubled.
        out.resize(text.size() + 8);
        const char* source = text.data();
        const char* end = source + text.size();
        std::size_t written = 0;
        for (;;) {
            // The status starts afresh on each turn, since ICU returns at once when it is entered
            // with a failure code.
            UErrorCode status = U_ZERO_ERROR;
            // Worked out anew from `written` on each turn, because the resize may have moved the
            // buffer.
            UChar* target = out.data() + written;
            ucnv_toUnicode(converter, &target, out.data() + out.size(), &source, end, nullptr, true, &status);
            written = static_cast<std::size_t>(target - out.data());
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                // ICU has advanced `source` and keeps the units that did not fit inside the
                // converter, so the next turn continues where this one stopped.
                out.resize(out.size() * 2);
                continue;
            }
            out.resize(written);
            ucnv_resetToUnicode(converter);
            return U_FAILURE(status) ? postConversionResult(icuErrorToResult(status)) : 0;
        }
    } catch (const std::bad_alloc&) {
        if (converter)
            ucnv_resetToUnicode(converter);
        reportOutOfMemory();
        return 1;
    }
}

int utf16FromMib(std::int32_t mib, std::string_view text, std::u16string& out) noexcept
{
    // Cleared here because a failed open returns before utf16FromConverter could do it.
    out.clear();
    UConverter* converter = nullptr;
    if (openConverterForMib(mib, &converter))
        return 1;
    int rc = utf16FromConverter(converter, text, out);
    closeConverter(converter);
    return rc;
}

namespace {
// The return code of `convert` is not looked at: the record is made even when the text came out
// partial or empty, and the conversion's own diagnostic is posted before it.
template <class Convert>
ZoError* createConverted(ZoErrorList& list, std::uint32_t messageId, bool warning, std::uint16_t stateIndex,
                         std::int32_t nativeError, Convert convert) noexcept
{
    try {
        std::u16string wide;
        convert(wide);
        return list.createErrorW(messageId, wide, warning, stateIndex, nativeError);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return nullptr;
    }
}
}  // namespace

ZoError* createErrorWithConverter(ZoErrorList& list, std::uint32_t messageId, std::string_view text,
                                  UConverter* converter, bool warning, std::uint16_t stateIndex,
                                  std::int32_t nativeError) noexcept
{
    return createConverted(list, messageId, warning, stateIndex, nativeError,
                           [&](std::u16string& wide) { utf16FromConverter(converter, text, wide); });
}

ZoError* createErrorWithMib(ZoErrorList& list, std::uint32_t messageId, std::string_view text, std::int32_t mib,
                            bool warning, std::uint16_t stateIndex, std::int32_t nativeError) noexcept
{
    return createConverted(list, messageId, warning, stateIndex, nativeError,
                           [&](std::u16string& wide) { utf16FromMib(mib, text, wide); });
}
