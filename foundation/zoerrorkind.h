// foundation/zoerrorkind.h
//
// The error kinds: the small number every posted diagnostic carries, which names its SQLSTATE.
// The SQLSTATEs are compiled in, so a missing resource library leaves message texts empty but
// never an SQLSTATE blank. A kind's default message text is the resource text kind + 149.
#pragma once

#include <cstdint>
#include <string_view>

// Kinds named by the code; the full table is in zoerrorkind.cpp.
enum ZoErrorKind : std::uint16_t {
    kKindNone = 0,
    kKindGeneralWarning = 2,  // 01000
    kKindDisconnectError = 3,  // 01002
    kKindTruncated = 4,  // 01004
    kKindUnknownAttribute = 7,  // 01S00
    kKindRowError = 8,  // 01S01
    kKindOptionChanged = 9,  // 01S02
    kKindCancelClosed = 12,  // 01S05
    kKindFractionTruncated = 14,  // 01S07
    kKindNoResultSet = 16,  // 07005
    kKindConversionUnsupported = 17,  // 07006
    kKindInvalidNumber = 19,  // 07009
    kKindUnableToConnect = 21,  // 08001
    kKindNotConnected = 23,  // 08003
    kKindConnectionFailedInTransaction = 25,  // 08007
    kKindLinkFailure = 27,  // 08S01
    kKindStringTooLong = 32,  // 22001
    kKindOutOfRange = 34,  // 22003
    kKindDatetimeFormat = 36,  // 22007
    kKindDatetimeOverflow = 37,  // 22008
    kKindIntervalOverflow = 40,  // 22015
    kKindInvalidCharacterValue = 41,  // 22018
    kKindInvalidCursorState = 44,  // 24000
    kKindInvalidTransactionState = 45,  // 25000
    kKindInvalidCursorName = 47,  // 34000
    kKindDuplicateCursorName = 48,  // 3C000
    kKindSyntaxError = 51,  // 42000
    kKindGeneralError = 60,  // HY000
    kKindMemory = 61,  // HY001
    kKindBufferType = 62,  // HY003
    kKindInvalidSqlType = 63,  // HY004
    kKindNotPrepared = 64,  // HY007
    kKindCancelled = 65,  // HY008
    kKindNullPointer = 66,  // HY009
    kKindSequenceError = 67,  // HY010
    kKindCannotSetNow = 68,  // HY011
    kKindNoCursorName = 72,  // HY015
    kKindImplementationRowDescriptor = 73,  // HY016
    kKindAutomaticDescriptor = 74,  // HY017
    kKindInconsistentDescriptor = 78,  // HY021
    kKindDescriptorCountInvalid = 80,  // 07009
    kKindInvalidLength = 82,  // HY090
    kKindInvalidDescriptorField = 83,  // HY091
    kKindInvalidAttribute = 84,  // HY092
    kKindInvalidCursorPosition = 99,  // HY109
    kKindInvalidInfoType = 87,  // HY096
    kKindNotImplemented = 102,  // HYC00
    kKindTimeout = 103,  // HYT00
    kKindConnectionTimeout = 104,  // HYT01
    kKindReplayFailed = 109,  // IM006
    kKindDialogFailed = 111,  // IM008
    kKindTranslationLibrary = 112,  // IM009
};

// The SQLSTATE of a kind, five characters; empty for a kind without one.
std::string_view sqlStateOfKind(std::uint16_t kind) noexcept;

// The SQLSTATE a record reports: its kind's, or for kind 0 HY001 (out of memory) / HY000.
std::string_view sqlStateOfKindOr(std::uint16_t kind, bool outOfMemory) noexcept;

// The id of the resource text with the kind's default message.
constexpr std::uint32_t defaultTextIdOfKind(std::uint16_t kind) { return kind + 149u; }
