// framework/baseconnect.h
//
// What the connect sequence shares with the driver: the rows of the driver's data-source
// keyword table (read by SQLBrowseConnect and by the setup dialogs), the password's browse
// settings, the attributes that describe one server of a failover list, the failover options a
// connect reads, and one row of a connection's type-information table. The rows are constant
// data of the driver; the framework only reads them.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ZoValueParser;

enum class BaseKeywordControlKind : std::uint32_t {
    Edit = 0,
    Radio = 1,
    Check = 2,
    Combo = 3,
    ComboList = 4,  // a combo box filled from the row's choices, separated by ","
    Hidden = 5,
    ScrambledEdit = 6,
    YesNoCheck = 7,
};

struct BaseKeywordDescriptor {
    const char* longKeyword = "";
    std::uint32_t controlId = 0;
    BaseKeywordControlKind controlKind = BaseKeywordControlKind::Edit;
    const char* choices = "";
    const char* defaultValue = "";
    std::uint32_t maxLength = 0;
    const char* shortKeyword = "";  // "" when the keyword has none
    std::uint16_t browseLevel = 0;  // 0: SQLBrowseConnect never asks for it
    bool optional = false;  // SQLBrowseConnect offers it with a leading "*"
};

// How SQLBrowseConnect asks for the password.
struct BasePasswordBrowse {
    bool enabled = false;
    bool required = false;
    std::uint16_t level = 0;
};

// One attribute of a server entry: the primary server's options and each alternate server name
// it by its long or short name.
struct BaseFailoverAttribute {
    const char* longName;
    const char* shortName;
    const char* defaultValue;  // "" for none
    bool optional;
};

struct BaseFailoverOptions {
    std::string alternateServers;  // empty: none
    std::uint32_t retryCount = 0;
    std::uint32_t retryDelay = 3;  // seconds
    bool loadBalancing = false;
};

// One server of a failover table: (long attribute name, value) pairs in the order given.
using BaseServerEntry = std::vector<std::pair<std::string, std::string>>;

// Appends one entry per server of an AlternateServers list: 0, or 1 after posting the syntax
// error (with the rest of the text), the unknown keyword, the repeated or the missing attribute.
int parseAlternateServers(std::string_view text, std::span<const BaseFailoverAttribute> attributes,
                          std::vector<BaseServerEntry>& entries);

// The pause between failover passes. Tests put one in place that only counts, so they never
// sleep; null restores the real one. Answers the one it replaces.
using BaseFailoverSleep = void (*)(std::chrono::milliseconds);
BaseFailoverSleep setFailoverSleep(BaseFailoverSleep sleep);
// The process-wide load-balancing seed (-1 until the first connect with load balancing), for
// tests that check the servers it picks; answers the seed it replaces.
std::int32_t exchangeLoadBalancingSeed(std::int32_t seed);

// Parses a connection string as SQLDriverConnect and every failover attempt do: quote
// characters are ordinary characters, keywords may hold "_.()". 0 or 1 (posted).
int parseConnectionText(ZoValueParser& parser);

// One SQL type the server offers (SQLGetTypeInfo, SQLBindParameter); texts are the driver's
// constants, the local type name and the create-params are display-text ids.
struct BaseTypeInfoEntry {
    const char* typeName;
    std::uint16_t localTypeNameId;
    std::int16_t sqlType;
    std::int32_t columnSize;
    const char* literalPrefix;  // null for none
    const char* literalSuffix;
    std::uint16_t createParamsId;  // 0 for none
    std::int16_t nullable;
    std::int16_t searchable;
    std::uint8_t flags;  // BaseTypeInfoFlag
    std::int16_t minScale;
    std::int16_t maxScale;
    std::int16_t intervalPrecision;
};

enum BaseTypeInfoFlag : std::uint8_t {
    kTypeUnsigned = 0x1,
    kTypeCaseSensitive = 0x4,
    kTypeFixedPrecisionScale = 0x8,
    kTypeAutoUnique = 0x10,
};
