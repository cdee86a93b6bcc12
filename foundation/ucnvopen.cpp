// foundation/ucnvopen.cpp
//
// Opening ICU converters and reporting conversion results. Every diagnostic of the code-page
// layer is posted here, with its error kind's SQLSTATE set on the record: truncation and
// substitution are warnings, everything else fails the conversion.
#include "foundation/ucnvint.h"

#include <charconv>
#include <string>

#include "foundation/ucnvconv.h"
#include "foundation/ucnvmib.h"
#include "foundation/zoerror.h"
#include "foundation/zoerrorkind.h"
#include "foundation/zotextconv.h"
#include "resources/tzmessageids.h"

// Turns ICU status codes into this layer's result codes, turns those into posted records, and
// opens converters with the same reporting. A status passes through icuErrorToResult to
// postConversionResult, which posts through postConversionDiagnostic and answers 0 for success or
// a warning and 1 for a failure. openConverterForMib picks a name with converterNameOrAnsi and
// hands it to openNamedConverter, which has posted a record whenever it answers null. The caller
// owns an opened converter and gives it back through closeConverter.
ZoError* postConversionDiagnostic(std::uint32_t messageId, std::uint16_t kind, bool warning)
{
    ZoError* record = warning ? raiseWarning(messageId) : raiseError(messageId);
    // The inert record answered when nothing can be kept is shared: it is never changed.
    if (!record->isStatic()) {
        record->setStateIndex(kind);
        record->setSqlState(sqlStateOfKind(kind));
    }
    return record;
}

// Identifies the converter that was asked for by its name when there is one, otherwise by the MIB
// number in decimal.
void postNoConverter(std::int32_t mib, std::string_view name)
{
    ZoError* record = postConversionDiagnostic(kMsgNoConverter, kKindGeneralError, false);
    if (!name.empty()) {
        std::string copy(name);
        record->appendText(copy.c_str());
        return;
    }
    char digits[16] = {};
    // to_chars writes no terminator, so the zeroed buffer supplies it. The longest value,
    // -2147483648, takes 11 of the 15 characters offered.
    std::to_chars(digits, digits + sizeof digits - 1, mib);
    record->appendText(digits);
}

// Tries the 128 ASCII codes one by one in both directions. A code passes only if its byte gives
// exactly one equal UTF-16 unit and that unit gives exactly one equal byte.
bool converterKeepsAscii(UConverter* converter)
{
    for (int b = 0; b < 0x80; ++b) {
        UErrorCode status = U_ZERO_ERROR;
        char byte = static_cast<char>(b);
        UChar unit[4] = {};
        ucnv_resetToUnicode(converter);
        int32_t n = ucnv_toUChars(converter, unit, 4, &byte, 1, &status);
        if (U_FAILURE(status) || n != 1 || unit[0] != b)
            return false;
        status = U_ZERO_ERROR;
        char bytes[8] = {};
        UChar wide = static_cast<UChar>(b);
        ucnv_resetFromUnicode(converter);
        n = ucnv_fromUChars(converter, bytes, 8, &wide, 1, &status);
        if (U_FAILURE(status) || n != 1 || static_cast<unsigned char>(bytes[0]) != b)
            return false;
    }
    ucnv_reset(converter);
    return true;
}

UConverter* openNamedConverter(const char* name, std::int32_t mib, bool byName)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_SUCCESS(status) && converter)
        return converter;
    if (converter)
        ucnv_close(converter);
    // A file-access error means ICU has no such converter, and that record carries the name or the
    // MIB. Other failures take the general path. A null converter with U_ZERO_ERROR becomes an
    // internal error first, because it would otherwise map to success and post nothing.
    if (status == U_FILE_ACCESS_ERROR)
        postNoConverter(mib, byName ? std::string_view(name) : std::string_view());
    else
        postConversionResult(icuErrorToResult(status == U_ZERO_ERROR ? U_INTERNAL_PROGRAM_ERROR : status));
    return nullptr;
}

const char* converterNameOrAnsi(std::int32_t mib) noexcept
{
    // MIB 0 selects the ANSI code page, and so does a MIB that has no row in the table.
    const char* name = mib == 0 ? nullptr : converterNameForMib(mib);
    return name ? name : ansiCodePageName();
}

// ---- Result codes and their diagnostics

int icuErrorToResult(int icuError) noexcept
{
    switch (icuError) {
    case U_ZERO_ERROR: return kConversionDone;
    // ICU gives the not-terminated warning when the text fills the buffer exactly and leaves no
    // room for the zero; that counts as truncation here.
    case U_BUFFER_OVERFLOW_ERROR:
    case U_STRING_NOT_TERMINATED_WARNING: return kConversionTruncated;
    case U_ILLEGAL_CHAR_FOUND: return kConversionSubstituted;
    case U_INVALID_TABLE_FORMAT:
    case U_INVALID_TABLE_FILE: return kConversionBadTable;
    case U_FILE_ACCESS_ERROR: return kConversionNoFile;
    default: return icuError < 0 ? kConversionDone : kConversionFailed;  // other warnings are no failure
    }
}

int postConversionResult(int result) noexcept
{
    switch (result) {
    case kConversionDone: return 0;
    case kConversionTruncated: postConversionDiagnostic(kMsgConversionTruncated, kKindTruncated, true); return 0;
    case kConversionSubstituted:
        postConversionDiagnostic(kMsgConversionSubstituted, kKindGeneralWarning, true);
        return 0;
    case kConversionBadTable: postConversionDiagnostic(kMsgConversionTablesDamaged, kKindGeneralError, false); return 1;
    case kConversionNoFile: postConversionDiagnostic(kMsgNoConverter, kKindGeneralError, false); return 1;
    default: postConversionDiagnostic(kMsgConversionFailed, kKindGeneralError, false); return 1;
    }
}

int openConverterForMib(std::int32_t mib, UConverter** converter) noexcept
{
    *converter = openNamedConverter(converterNameOrAnsi(mib), mib, false);
    return *converter ? 0 : 1;
}

void closeConverter(UConverter* converter) noexcept
{
    if (converter)
        ucnv_close(converter);
}

// 0x1234 becomes 0x3412: the shifts work on int and the cast drops what lies above 16 bits. Each
// unit is read before it is written, so target may be the same array as source.
void swapUtf16Bytes(char16_t* target, const char16_t* source, std::size_t units) noexcept
{
    for (std::size_t i = 0; i < units; ++i)
        target[i] = static_cast<char16_t>((source[i] >> 8) | (source[i] << 8));
}
