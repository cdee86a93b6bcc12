// framework/baseinfo.h
//
// SQLGetInfo answers come from sorted, constant tables of InfoEntry rows: the driver's tables
// form a chain that is searched first, and the framework's base table answers whatever the
// chain does not. A row holds its answer, names a display text, or sends the question to the
// driver (BaseConnection::getDriverInfo). BaseConnection::getInfoValue turns a row into an
// InfoAnswer; text answers are owned strings, so no caller frees anything.
#pragma once

#include <cstdint>
#include <span>
#include <string>

enum class InfoValueKind : std::uint8_t {
    U16 = 0,  // an SQLUSMALLINT answer
    U32 = 1,  // an SQLUINTEGER answer (numbers and bit masks)
    U32Max = 2,  // a 32-bit maximum; answered exactly as U32
    String = 3,  // NUL-terminated narrow text
    ResourceString = 4,  // the display text with this id (BaseConnection::loadDriverString)
    AskDriver = 5,  // BaseConnection::getDriverInfo gives the answer
    NotFound = 6,  // only as a result: nothing answers the type
    StringList = 7,  // a null-terminated list of texts, answered concatenated
};

struct InfoEntry {
    std::uint16_t infoType = 0;
    InfoValueKind kind = InfoValueKind::NotFound;
    std::uint32_t number = 0;  // U16, U32, U32Max: the value; ResourceString: the id
    const char* text = nullptr;  // String
    const char* const* list = nullptr;  // StringList
};

// Entries sorted by ascending information type; `next` continues the chain.
struct InfoTable {
    std::span<const InfoEntry> entries;
    const InfoTable* next = nullptr;
};

// One resolved answer: a number of kind U16 or U32, or a text of kind String.
struct InfoAnswer {
    InfoValueKind kind = InfoValueKind::NotFound;
    std::uint32_t number = 0;
    std::string text;

    bool isText() const { return kind == InfoValueKind::String; }
    bool isNumber() const
    {
        return kind == InfoValueKind::U16 || kind == InfoValueKind::U32 || kind == InfoValueKind::U32Max;
    }
    static InfoAnswer u16(std::uint32_t value) { return {InfoValueKind::U16, value & 0xFFFF, {}}; }
    static InfoAnswer u32(std::uint32_t value) { return {InfoValueKind::U32, value, {}}; }
    static InfoAnswer string(std::string value) { return {InfoValueKind::String, 0, std::move(value)}; }
};

constexpr InfoEntry infoU16(std::uint16_t type, std::uint16_t value) { return {type, InfoValueKind::U16, value}; }
constexpr InfoEntry infoU32(std::uint16_t type, std::uint32_t value) { return {type, InfoValueKind::U32, value}; }
constexpr InfoEntry infoU32Max(std::uint16_t type, std::uint32_t value) { return {type, InfoValueKind::U32Max, value}; }
constexpr InfoEntry infoText(std::uint16_t type, const char* text) { return {type, InfoValueKind::String, 0, text}; }
constexpr InfoEntry infoResource(std::uint16_t type, std::uint32_t id)
{
    return {type, InfoValueKind::ResourceString, id};
}
constexpr InfoEntry infoAskDriver(std::uint16_t type) { return {type, InfoValueKind::AskDriver}; }

constexpr bool isSortedInfoTable(std::span<const InfoEntry> entries)
{
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (entries[i - 1].infoType >= entries[i].infoType)
            return false;
    return true;
}

// The driver-private information types. Their answers are fixed by the tables, but only the
// three the framework itself gives a meaning (an alias or a computed answer) are named for it;
// the others keep their number in the name, since no application meaning is known for them.
inline constexpr std::uint16_t kInfoKeywordsAlias = 1011;  // answered as SQL_KEYWORDS
inline constexpr std::uint16_t kInfoPrivate1012 = 1012;
inline constexpr std::uint16_t kInfoPrivate1013 = 1013;
inline constexpr std::uint16_t kInfoPrivate1014 = 1014;
inline constexpr std::uint16_t kInfoPrivate1015 = 1015;
inline constexpr std::uint16_t kInfoPrivate1016 = 1016;
inline constexpr std::uint16_t kInfoPrivate1018 = 1018;
inline constexpr std::uint16_t kInfoPrivate1019 = 1019;
inline constexpr std::uint16_t kInfoPrivate1020 = 1020;
inline constexpr std::uint16_t kInfoPrivate1021 = 1021;
inline constexpr std::uint16_t kInfoPrivate1022 = 1022;
inline constexpr std::uint16_t kInfoPrivate1023 = 1023;
inline constexpr std::uint16_t kInfoPrivate1024 = 1024;  // answered only while the private switch is on
inline constexpr std::uint16_t kInfoPrivate1025 = 1025;
inline constexpr std::uint16_t kInfoPrivate1026 = 1026;
inline constexpr std::uint16_t kInfoPrivate1027 = 1027;
inline constexpr std::uint16_t kInfoThreadModel = 1028;  // the connection's BaseThreadModel
inline constexpr std::uint16_t kInfoPrivate1029 = 1029;  // answered only while the private switch is on
inline constexpr std::uint16_t kInfoFileUsageAlias = 65002;  // answered as SQL_FILE_USAGE

// The framework's table, searched after every table of a chain.
const InfoTable& baseInfoTable();
// The row answering a type: the chain's tables in turn, then the base table; null when none.
const InfoEntry* lookupInfoEntry(const InfoTable* chain, std::uint16_t infoType);
// The row of one table alone; null when it has none.
const InfoEntry* findInfoEntry(const InfoTable& table, std::uint16_t infoType);

// Whether SQLGetInfoW converts the answer of a type as text (every other answer passes through).
bool isTextInfoType(std::uint16_t infoType);
