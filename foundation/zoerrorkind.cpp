// foundation/zoerrorkind.cpp
//
// The SQLSTATE of every error kind the program posts. The kinds follow the order of the ODBC
// SQLSTATE list; a kind missing here reports an empty state, so every posted kind needs a row.
#include "foundation/zoerrorkind.h"

#include <algorithm>
#include <iterator>

namespace {
// One row of the lookup table. The view refers to a string literal, so a state handed out by the
// lookups below stays valid for the whole run and needs no copy or release.
struct KindRow {
    std::uint16_t kind;
    std::string_view sqlState;
};

// The rows must ascend by kind because the lookup is a binary search; a new row goes in at its
// number, not at the end. States may repeat: kinds 19 and 80 both give 07009, so a state does not
// lead back to a single kind.
constexpr KindRow kKinds[] = {
    {.kind = 2, .sqlState = "01000"},
    {.kind = 3, .sqlState = "01002"},
    {.kind = 4, .sqlState = "01004"},
    {.kind = 5, .sqlState = "01006"},
    {.kind = 7, .sqlState = "01S00"},
    {.kind = 8, .sqlState = "01S01"},
    {.kind = 9, .sqlState = "01S02"},
    {.kind = 10, .sqlState = "01S03"},
    {.kind = 11, .sqlState = "01S04"},
    {.kind = 12, .sqlState = "01S05"},
    {.kind = 13, .sqlState = "01S06"},
    {.kind = 14, .sqlState = "01S07"},
    {.kind = 15, .sqlState = "07002"},
    {.kind = 16, .sqlState = "07005"},
    {.kind = 17, .sqlState = "07006"},
    {.kind = 18, .sqlState = "07008"},
    {.kind = 19, .sqlState = "07009"},
    {.kind = 20, .sqlState = "07S01"},
    {.kind = 21, .sqlState = "08001"},
    {.kind = 23, .sqlState = "08003"},
    {.kind = 25, .sqlState = "08007"},
    {.kind = 27, .sqlState = "08S01"},
    {.kind = 30, .sqlState = "21S01"},
    {.kind = 31, .sqlState = "21S02"},
    {.kind = 32, .sqlState = "22001"},
    {.kind = 33, .sqlState = "22002"},
    {.kind = 34, .sqlState = "22003"},
    {.kind = 36, .sqlState = "22007"},
    {.kind = 37, .sqlState = "22008"},
    {.kind = 40, .sqlState = "22015"},
    {.kind = 41, .sqlState = "22018"},
    {.kind = 43, .sqlState = "23000"},
    {.kind = 44, .sqlState = "24000"},
    {.kind = 45, .sqlState = "25000"},
    {.kind = 46, .sqlState = "28000"},
    {.kind = 47, .sqlState = "34000"},
    {.kind = 48, .sqlState = "3C000"},
    {.kind = 51, .sqlState = "42000"},
    {.kind = 52, .sqlState = "42S01"},
    {.kind = 53, .sqlState = "42S02"},
    {.kind = 54, .sqlState = "42S11"},
    {.kind = 55, .sqlState = "42S12"},
    {.kind = 56, .sqlState = "42S21"},
    {.kind = 57, .sqlState = "42S22"},
    {.kind = 60, .sqlState = "HY000"},
    {.kind = 61, .sqlState = "HY001"},
    // SQLGetData asked for another C type in the middle of a column.
    {.kind = 62, .sqlState = "HY003"},
    {.kind = 63, .sqlState = "HY004"},
    {.kind = 64, .sqlState = "HY007"},
    {.kind = 65, .sqlState = "HY008"},
    {.kind = 66, .sqlState = "HY009"},
    {.kind = 67, .sqlState = "HY010"},
    {.kind = 68, .sqlState = "HY011"},
    {.kind = 72, .sqlState = "HY015"},
    {.kind = 73, .sqlState = "HY016"},
    // Freeing a descriptor that a statement allocated implicitly.
    {.kind = 74, .sqlState = "HY017"},
    {.kind = 77, .sqlState = "HY020"},
    {.kind = 78, .sqlState = "HY021"},
    // A negative descriptor count names no valid record: ODBC's invalid descriptor index.
    {.kind = 80, .sqlState = "07009"},
    {.kind = 82, .sqlState = "HY090"},
    {.kind = 83, .sqlState = "HY091"},
    {.kind = 84, .sqlState = "HY092"},
    {.kind = 87, .sqlState = "HY096"},
    {.kind = 94, .sqlState = "HY104"},
    {.kind = 95, .sqlState = "HY105"},
    {.kind = 96, .sqlState = "HY106"},
    {.kind = 97, .sqlState = "HY107"},
    {.kind = 99, .sqlState = "HY109"},
    {.kind = 101, .sqlState = "HY111"},
    {.kind = 102, .sqlState = "HYC00"},
    // A login that timed out: failover counts it with 08001 and 08S01 as a connection error.
    {.kind = 103, .sqlState = "HYT00"},
    {.kind = 104, .sqlState = "HYT01"},
    {.kind = 109, .sqlState = "IM006"},
    {.kind = 111, .sqlState = "IM008"},
    {.kind = 112, .sqlState = "IM009"},
    {.kind = 117, .sqlState = "01001"},
};

// Runs at compile time, so a misplaced row stops the build instead of making lookups miss at run
// time.
constexpr bool sortedByKind()
{
    // Starts at 1 because each row is compared with the one before it. The >= also rejects a
    // repeated kind, of which the search would find only the first row.
    for (std::size_t i = 1; i < std::size(kKinds); ++i)
        if (kKinds[i - 1].kind >= kKinds[i].kind)
            return false;
    return true;
}
static_assert(sortedByKind(), "error kinds must be strictly sorted by kind");

// A record keeps its state in six-character arrays, which hold five characters and the terminator,
// so a literal of another length must not get into the table.
constexpr bool fiveCharacterStates()
{
    for (const KindRow& row : kKinds)
        if (row.sqlState.size() != 5)
            return false;
    return true;
}
static_assert(fiveCharacterStates());
}  // namespace

std::string_view sqlStateOfKind(std::uint16_t kind) noexcept
{
    const KindRow* end = std::end(kKinds);
    // Finds the first row whose kind is not below the one asked for. Gaps in the numbering make
    // that a neighbour at times: kind 6 stops at the row of kind 7.
    const KindRow* it = std::lower_bound(std::begin(kKinds), end, kind,
                                         [](const KindRow& row, std::uint16_t k) { return row.kind < k; });
    // The end test must come first: a kind above 117 leaves no row to read. The equality test then
    // turns a gap such as kind 6 into an empty view.
    return (it != end && it->kind == kind) ? it->sqlState : std::string_view{};
}

// The flag counts for kind 0 alone. Kind 4 gives 01004 whether or not it is set.
std::string_view sqlStateOfKindOr(std::uint16_t kind, bool outOfMemory) noexcept
{
    // Kind 0 has no row, so it is settled before the search, which would answer with an empty
    // state.
    if (kind == 0)
        return outOfMemory ? "HY001" : "HY000";
    // A nonzero kind without a row, such as 1, stays empty here and does not fall back to HY000.
    return sqlStateOfKind(kind);
}
