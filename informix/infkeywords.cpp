// informix/infkeywords.cpp
//
// The keywords a data source of this driver keeps in its odbc.ini section, in the order the
// setup pages and SQLBrowseConnect show them: the control that edits each, its default and
// text limit, and at which level SQLBrowseConnect asks for it (0: never). The rows are read by
// key, never by position.
#include <iterator>

#include "informix/infconn.h"

namespace {
using Kind = BaseKeywordControlKind;

// A constant table built at compile time, checked by two assertions and handed out whole by one
// accessor. Adding a keyword means adding a row here and raising the asserted count. Designated
// initialisers must follow the descriptor's declaration order, and a member a row leaves out takes
// the descriptor's own default: Description and CancelDetectInterval, for instance, set neither a
// short keyword nor a browse level. A ComboList row's default repeats one of its comma-separated
// choices in full, as "0 - None" does.
constexpr BaseKeywordDescriptor kKeywords[] = {
    {.longKeyword = "Description", .controlId = 402, .controlKind = Kind::Edit, .maxLength = 80, .optional = true},
    {.longKeyword = "HostName",
     .controlId = 300,
     .controlKind = Kind::Edit,
     .maxLength = 80,
     .shortKeyword = "Host",
     .browseLevel = 1},
    {.longKeyword = "PortNumber",
     .controlId = 301,
     .controlKind = Kind::Edit,
     .maxLength = 18,
     .shortKeyword = "Port",
     .browseLevel = 1},
    {.longKeyword = "ServerName",
     .controlId = 302,
     .controlKind = Kind::Edit,
     .maxLength = 80,
     .shortKeyword = "SRVR",
     .browseLevel = 1},
    // Asked for with the server: a connect without a database fails.
    {.longKeyword = "Database",
     .controlId = 303,
     .controlKind = Kind::Edit,
     .maxLength = 256,
     .shortKeyword = "DB",
     .browseLevel = 1},
    {.longKeyword = "LogonID",
     .controlId = 304,
     .controlKind = Kind::Edit,
     .maxLength = 18,
     .shortKeyword = "UID",
     .browseLevel = 1},
    {.longKeyword = "ApplicationUsingThreads",
     .controlId = 313,
     .controlKind = Kind::Check,
     .choices = "1",
     .defaultValue = "1",
     .shortKeyword = "AUT",
     .browseLevel = 1,
     .optional = true},
    {.longKeyword = "CancelDetectInterval",
     .controlId = 310,
     .controlKind = Kind::ComboList,
     .choices = "0 - None,05 Sec.,10 Sec.,30 Sec.,60 Sec.",
     .defaultValue = "0 - None",
     .optional = true},
    {.longKeyword = "TrimBlankFromIndexName",
     .controlId = 318,
     .controlKind = Kind::Check,
     .choices = "1",
     .defaultValue = "1",
     .shortKeyword = "TBFIN",
     .browseLevel = 1,
     .optional = true},
    {.longKeyword = "UseDelimitedIdentifier",
     .controlId = 325,
     .controlKind = Kind::Check,
     .choices = "0",
     .defaultValue = "0",
     .shortKeyword = "UDI",
     .browseLevel = 1,
     .optional = true},
    {.longKeyword = "LoadBalancing",
     .controlId = 320,
     .controlKind = Kind::Check,
     .choices = "1",
     .defaultValue = "0",
     .shortKeyword = "LB",
     .browseLevel = 1,
     .optional = true},
    {.longKeyword = "ConnectionRetryCount",
     .controlId = 322,
     .controlKind = Kind::Edit,
     .defaultValue = "0",
     .maxLength = 10,
     .shortKeyword = "CRC",
     .browseLevel = 1,
     .optional = true},
    {.longKeyword = "ConnectionRetryDelay",
     .controlId = 323,
     .controlKind = Kind::Edit,
     .defaultValue = "3",
     .maxLength = 10,
     .shortKeyword = "CRD",
     .browseLevel = 1,
     .optional = true},
    {.longKeyword = "AlternateServers",
     .controlId = 321,
     .controlKind = Kind::Edit,
     .maxLength = 1000,
     .shortKeyword = "ASRV",
     .browseLevel = 1,
     .optional = true},
};
// Adding or dropping a row stops the build until this count is changed too; reordering rows passes
// unnoticed.
static_assert(std::size(kKeywords) == 14);

// Long names are compared with long ones and short with short, case included. The string_view
// makes this a comparison of characters, not of pointers. An empty short keyword is skipped,
// otherwise Description and CancelDetectInterval, which have none, would count as duplicates.
constexpr bool uniqueKeywords()
{
    // Starting j at i + 1 meets each pair once and never compares a row with itself: 14 rows give
    // 91 pairs, and the last row has no partner left.
    for (std::size_t i = 0; i < std::size(kKeywords); ++i)
        for (std::size_t j = i + 1; j < std::size(kKeywords); ++j)
            if (std::string_view(kKeywords[i].longKeyword) == kKeywords[j].longKeyword ||
                (*kKeywords[i].shortKeyword &&
                 std::string_view(kKeywords[i].shortKeyword) == kKeywords[j].shortKeyword))
                return false;
    return true;
}
// Evaluated by the compiler, so a duplicate fails the build and costs nothing at run time.
static_assert(uniqueKeywords(), "each keyword names one row");
}  // namespace

// The span refers to the static array without copying it, so it stays valid for the whole program
// and carries the row count with it.
std::span<const BaseKeywordDescriptor> infKeywordTable() { return kKeywords; }
