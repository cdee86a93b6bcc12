// testserver/tstypes.cpp
//
// Type names, type codes and the per-type table of wire properties.
#include "testserver/tstypes.h"

#include <charconv>

#include "testserver/tscodes.h"

namespace ifxtest {

namespace {

// Moves an Informix type between its forms: the words of a declaration, the numbers kept in the
// catalog, the description sent to the client and the SQLite type that stores it. parseType and
// typeFromCatalog both fill an IfxType, and its kind and encoded length are what the other methods
// work from, so both paths must agree on the encoding. The kind table serves both directions
// between a kind and its codes. The parsers take the token position by reference and advance it;
// when parseType fails, the position is back on the word where the type began.
struct KindRow {
    Kind kind;
    std::uint16_t code;
    std::uint32_t extendedId;
    const char* typeName;  // of an extended type
};

// Blob, Clob and Boolean share one code and differ just in the extended id; an id of 0 marks a
// type that its code alone identifies. A new Kind needs a row here, or row() will treat it as
// Char.
constexpr KindRow kKinds[] = {
    {Kind::Char, type::Char, 0, ""},
    {Kind::NChar, type::NChar, 0, ""},
    {Kind::VarChar, type::VarChar, 0, ""},
    {Kind::NVarChar, type::NVarChar, 0, ""},
    {Kind::LVarChar, type::ExtendedVariable, type::XidLVarChar, "lvarchar"},
    {Kind::SmallInt, type::SmallInt, 0, ""},
    {Kind::Integer, type::Integer, 0, ""},
    {Kind::Serial, type::Serial, 0, ""},
    {Kind::Int8, type::Int8, 0, ""},
    {Kind::Serial8, type::Serial8, 0, ""},
    {Kind::Float, type::Float, 0, ""},
    {Kind::SmallFloat, type::SmallFloat, 0, ""},
    {Kind::Decimal, type::Decimal, 0, ""},
    {Kind::Money, type::Money, 0, ""},
    {Kind::Date, type::Date, 0, ""},
    {Kind::DateTime, type::DateTime, 0, ""},
    {Kind::Interval, type::Interval, 0, ""},
    {Kind::Byte, type::Byte, 0, ""},
    {Kind::Text, type::Text, 0, ""},
    {Kind::Blob, type::ExtendedFixed, type::XidBlob, "blob"},
    {Kind::Clob, type::ExtendedFixed, type::XidClob, "clob"},
    {Kind::Boolean, type::ExtendedFixed, type::XidBoolean, "boolean"},
};

// A kind without a row gets the first one, Char, so the returned reference is valid in every case.
const KindRow& row(Kind k)
{
    for (const KindRow& r : kKinds)
        if (r.kind == k)
            return r;
    return kKinds[0];
}

// The number must fill the whole token: "1.5" stops at the point and is refused, as is a value
// beyond 64 bits. out may have been changed even when the result is false.
bool number(const Token& t, std::int64_t& out)
{
    if (t.kind != Token::Kind::Number)
        return false;
    auto [p, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), out);
    return ec == std::errc() && p == t.text.data() + t.text.size();
}

// "(a)" or "(a, b)" at tokens[pos]; count tells how many numbers were there (0 when no '(').
bool parenNumbers(const std::vector<Token>& t, std::size_t& pos, std::int64_t& a, std::int64_t& b, int& count)
{
    // A missing '(' is no error: the result is true, count is 0 and pos stays put. Callers decide
    // whether numbers are required, and may use a and b just as far as count says.
    count = 0;
    if (pos >= t.size() || !t[pos].sym("("))
        return true;
    std::size_t i = pos + 1;
    if (i >= t.size() || !number(t[i], a))
        return false;
    count = 1;
    ++i;
    if (i < t.size() && t[i].sym(",")) {
        if (i + 1 >= t.size() || !number(t[i + 1], b))
            return false;
        count = 2;
        i += 2;
    }
    if (i >= t.size() || !t[i].sym(")"))
        return false;
    // pos moves only after the ')' has been seen. For "(10, 2)" i goes from 10 to the comma, then
    // two tokens on to the ')', and pos ends up behind it.
    pos = i + 1;
    return true;
}

// FRACTION comes back as Fraction1 whatever its digits; parseQualifier works out the real end
// code. Failure is -1 because 0 is YEAR.
int unitOf(const Token& t)
{
    static const std::pair<const char*, int> units[] = {
        {"year", unit::Year},     {"month", unit::Month},   {"day", unit::Day},           {"hour", unit::Hour},
        {"minute", unit::Minute}, {"second", unit::Second}, {"fraction", unit::Fraction1}};
    for (const auto& [name, u] : units)
        if (t.is(name))
            return u;
    return -1;
}

// Fraction codes lie above Second by their number of digits, so 13 gives 3.
int unitDigits(int u) { return u == unit::Year ? 4 : u > unit::Second ? u - unit::Second : 2; }

}  // namespace

std::uint16_t IfxType::code() const { return row(kind).code; }
std::uint32_t IfxType::extendedId() const { return row(kind).extendedId; }

bool IfxType::isCharacter() const
{
    return kind == Kind::Char || kind == Kind::NChar || kind == Kind::VarChar || kind == Kind::NVarChar ||
        kind == Kind::LVarChar;
}

bool IfxType::isLargeObject() const
{
    return kind == Kind::Byte || kind == Kind::Text || kind == Kind::Blob || kind == Kind::Clob;
}

// Interval and Boolean do not count as numeric here although their SQLite columns hold integers.
bool IfxType::isNumeric() const
{
    switch (kind) {
    case Kind::SmallInt:
    case Kind::Integer:
    case Kind::Serial:
    case Kind::Int8:
    case Kind::Serial8:
    case Kind::Float:
    case Kind::SmallFloat:
    case Kind::Decimal:
    case Kind::Money: return true;
    default: return false;
    }
}

std::uint32_t IfxType::slot() const
{
    switch (kind) {
    case Kind::Char:
    case Kind::NChar: return length;
    case Kind::VarChar:
    // The low byte of the length is the maximum size and the extra byte is the count in front of
    // the text: VARCHAR(20,5) has length 1300, of which 20 remains, giving 21.
    case Kind::NVarChar: return (length & 0xFF) + 1;
    // The indicator byte and the four-byte count; the text that follows them is not included.
    case Kind::LVarChar: return 5;
    case Kind::SmallInt: return 2;
    case Kind::Integer:
    case Kind::Serial:
    case Kind::Date:
    case Kind::SmallFloat: return 4;
    case Kind::Int8:
    case Kind::Serial8: return 10;
    case Kind::Float: return 8;
    case Kind::Decimal:
    // Two decimal digits go into a byte, rounded up, after one lead byte: precision 16 gives 8 + 1
    // = 9, precision 5 gives 3 + 1 = 4.
    case Kind::Money: return static_cast<std::uint32_t>((precision() + 1) / 2 + 1);
    case Kind::DateTime:
    // Packed like a decimal: YEAR TO SECOND has 14 digits and takes 7 + 1 = 8 bytes.
    case Kind::Interval: return static_cast<std::uint32_t>((qualifier().digits + 1) / 2 + 1);
    case Kind::Byte:
    case Kind::Text: return 56;
    case Kind::Blob:
    case Kind::Clob: return 76;
    case Kind::Boolean: return 2;
    }
    return length;
}

ColumnDesc IfxType::describe(const std::string& name) const
{
    const KindRow& r = row(kind);
    ColumnDesc d;
    d.name = name;
    d.typeWord = typeWord();
    d.length = length;
    d.extendedId = r.extendedId;
    // Owner and type name are filled in for extended types and left at their defaults for the
    // others.
    if (r.extendedId) {
        d.owner = "informix";
        d.typeName = r.typeName;
    }
    d.slot = slot();
    return d;
}

std::string IfxType::sqliteAffinity() const
{
    switch (kind) {
    case Kind::SmallInt:
    case Kind::Integer:
    case Kind::Serial:
    case Kind::Int8:
    case Kind::Serial8:
    case Kind::Interval:
    case Kind::Boolean: return "INTEGER";
    case Kind::Float:
    case Kind::SmallFloat: return "REAL";
    case Kind::Decimal:
    // The limit is a precision of 15: DECIMAL(10,2) becomes NUMERIC, while a plain DECIMAL has
    // precision 16 and becomes TEXT.
    case Kind::Money: return decimalAsText() ? "TEXT" : "NUMERIC";
    case Kind::Byte:
    case Kind::Blob: return "BLOB";
    default: return "TEXT";
    }
}

std::string IfxType::sqliteDeclaration() const
{
    switch (kind) {
    case Kind::Char:
    // RTRIM makes SQLite ignore trailing blanks in comparisons, so a CHAR value matches with or
    // without its padding.
    case Kind::NChar: return "TEXT COLLATE RTRIM";
    case Kind::SmallInt:
    case Kind::Integer:
    case Kind::Serial:
    case Kind::Int8:
    case Kind::Serial8:
    case Kind::Interval:
    case Kind::Boolean: return "INT";  // never INTEGER: an INTEGER PRIMARY KEY would become the row id
    default: return sqliteAffinity();
    }
}

// Builds digits, start and end from the units. YEAR TO FRACTION(3) has start 0 and end 13; the
// digits are 4 for the year, 2 for each of the five units down to SECOND and 3 for the fraction,
// 17 in all. On failure pos stays where reading stopped, so the caller has to restore it.
bool parseQualifier(const std::vector<Token>& t, std::size_t& pos, bool interval, Qualifier& out)
{
    // One unit with its optional "(n)": the leading precision, or the FRACTION digits.
    auto one = [&](int& u, std::int64_t& n, int& count) {
        if (pos >= t.size() || (u = unitOf(t[pos])) < 0)
            return false;
        ++pos;
        std::int64_t unused = 0;
        return parenNumbers(t, pos, n, unused, count) && count <= 1;
    };
    int start = 0, end = 0, c1 = 0, c2 = 0;
    std::int64_t n1 = 0, n2 = 0;
    if (!one(start, n1, c1))
        return false;
    if (pos < t.size() && t[pos].is("to")) {
        ++pos;
        if (!one(end, n2, c2))
            return false;
    } else {
        // A single unit is both ends, and its number goes along, so FRACTION(2) by itself still
        // ends with two digits.
        end = start;
        n2 = n1;
        c2 = c1;
    }
    if (end == unit::Fraction1) {
        // FRACTION without a number means three digits. The limit of 5 keeps end at 15 or below,
        // which fits the four bits it has in the encoded length.
        if (c2 && (n2 < 1 || n2 > 5))
            return false;
        end = unit::Second + static_cast<int>(c2 ? n2 : 3);
    }
    // Refuses units in the wrong order, such as DAY TO MONTH.
    if (end < start)
        return false;
    int leading = unitDigits(start);
    // An interval can set the width of its first unit: DAY(5) TO HOUR counts 5 + 2 = 7 digits.
    if (interval && start <= unit::Second && c1) {
        if (n1 < 1 || n1 > 9)
            return false;
        leading = static_cast<int>(n1);
    }
    int digits = 0;
    // Unit codes are two apart up to SECOND, hence the step; fraction digits are added separately
    // below.
    for (int u = start; u <= end && u <= unit::Second; u += 2)
        digits += u == start ? leading : 2;
    if (end > unit::Second)
        digits += start > unit::Second ? end - start + 1 : end - unit::Second;
    out = Qualifier{digits, start, end};
    return true;
}

bool parseType(const std::vector<Token>& t, std::size_t& pos, std::uint32_t lvarcharMax, IfxType& out,
               std::string& error)
{
    // Clears what an earlier parse left in out, such as its NOT NULL flag or serial start, even if
    // this one fails.
    out = IfxType{};
    if (pos >= t.size() || t[pos].kind != Token::Kind::Word) {
        error = "a type name is missing";
        return false;
    }
    const std::string word = t[pos].text;
    std::size_t start = pos++;
    std::int64_t a = 0, b = 0;
    int count = 0;
    auto numbers = [&]() { return parenNumbers(t, pos, a, b, count); };
    // Puts pos back on the first word of the type and returns false, so a branch can fail with
    // "return bad()".
    auto bad = [&]() {
        error = "bad type " + word;
        pos = start;
        return false;
    };
    if (word == "char" || word == "character" || word == "nchar") {
        bool varying = pos < t.size() && t[pos].is("varying");
        if (varying)
            ++pos;
        if (!numbers() || count > (varying ? 2 : 1))
            return bad();
        if (varying) {
            if (count == 0 || a < 1 || a > 255 || b < 0 || b > a)
                return bad();
            out.kind = Kind::VarChar;
            // Maximum size in the low byte, reserve above it: (20, 5) gives 20 + 256 * 5 = 1300.
            // With one number b is still 0, and so is the reserve.
            out.length = static_cast<std::uint32_t>(a + 256 * b);
            return true;
        }
        if (count && (a < 1 || a > 32767))
            return bad();
        out.kind = word == "nchar" ? Kind::NChar : Kind::Char;
        out.length = static_cast<std::uint32_t>(count ? a : 1);
    } else if (word == "varchar" || word == "nvarchar") {
        if (!numbers() || count == 0 || a < 1 || a > 255 || (count == 2 && (b < 0 || b > a)))
            return bad();
        out.kind = word == "varchar" ? Kind::VarChar : Kind::NVarChar;
        out.length = static_cast<std::uint32_t>(a + 256 * (count == 2 ? b : 0));
    } else if (word == "lvarchar") {
        if (!numbers() || count > 1 || (count && (a < 1 || a > 32739)))
            return bad();
        // Described with the longest length the server allows, whatever the declared one.
        out.kind = Kind::LVarChar;
        out.length = lvarcharMax;
        // Keeps the declared size, since length above holds the server's maximum.
        out.declaredLength = static_cast<std::uint32_t>(count ? a : 2048);
    } else if (word == "smallint") {
        out.kind = Kind::SmallInt;
        out.length = 2;
    } else if (word == "integer" || word == "int") {
        out.kind = Kind::Integer;
        out.length = 4;
    } else if (word == "int8" || word == "bigint") {
        out.kind = Kind::Int8;
        // The wire size: a two-byte sign followed by two four-byte halves.
        out.length = 10;
    } else if (word == "serial" || word == "serial8" || word == "bigserial") {
        if (!numbers() || count > 1 || (count && a < 1))
            return bad();
        out.kind = word == "serial" ? Kind::Serial : Kind::Serial8;
        out.length = word == "serial" ? 4 : 10;
        out.serialStart = count ? a : 1;
    } else if (word == "float" || word == "double") {
        // FLOAT may carry one number, which is read and has no effect on the type; DOUBLE needs
        // the word PRECISION.
        if (word == "double") {
            if (pos >= t.size() || !t[pos].is("precision"))
                return bad();
            ++pos;
        } else if (!numbers() || count > 1) {
            return bad();
        }
        out.kind = Kind::Float;
        out.length = 8;
    } else if (word == "smallfloat" || word == "real") {
        out.kind = Kind::SmallFloat;
        out.length = 4;
    } else if (word == "decimal" || word == "dec" || word == "numeric" || word == "money") {
        if (!numbers() || (count && (a < 1 || a > 32)) || (count == 2 && (b < 0 || b > a)))
            return bad();
        bool money = word == "money";
        std::int64_t precision = count ? a : 16;
        // Without a scale DECIMAL floats (255) and MONEY gets 2. DECIMAL(10,2) encodes as 10 << 8
        // | 2 = 2562.
        std::int64_t scale = count == 2 ? b : money ? 2 : 255;
        out.kind = money ? Kind::Money : Kind::Decimal;
        out.length = static_cast<std::uint32_t>(precision << 8 | scale);
    } else if (word == "date") {
        out.kind = Kind::Date;
        out.length = 4;
    } else if (word == "datetime" || word == "interval") {
        Qualifier q;
        // parseQualifier may have moved pos before failing; bad() undoes that.
        if (!parseQualifier(t, pos, word == "interval", q))
            return bad();
        out.kind = word == "datetime" ? Kind::DateTime : Kind::Interval;
        out.length = q.encoded();
    } else if (word == "byte" || word == "text") {
        out.kind = word == "byte" ? Kind::Byte : Kind::Text;
        out.length = 56;
    } else if (word == "blob" || word == "clob") {
        out.kind = word == "blob" ? Kind::Blob : Kind::Clob;
        out.length = 72;
    } else if (word == "boolean") {
        out.kind = Kind::Boolean;
        out.length = 1;
    } else {
        error = "unknown type " + word;
        pos = start;
        return false;
    }
    return true;
}

// The way back from the catalog. serialStart is not among the three numbers, so it keeps its
// default of 1.
IfxType typeFromCatalog(int coltype, std::uint32_t collength, std::uint32_t extendedId)
{
    IfxType out;
    out.notNull = (coltype & type::NotNullFlag) != 0;
    std::uint16_t code = static_cast<std::uint16_t>(coltype & 0xFF);
    out.length = collength;
    // A row with an extended id must match the given id too; for the other rows the comparison is
    // 0 with 0, so the argument is ignored.
    for (const KindRow& r : kKinds)
        if (r.code == code && r.extendedId == (r.extendedId ? extendedId : 0)) {
            out.kind = r.kind;
            if (out.kind == Kind::LVarChar)
                out.declaredLength = collength;
            return out;
        }
    // A combination the table does not hold is treated as VARCHAR(255), with the NOT NULL flag
    // kept.
    out.kind = Kind::VarChar;
    out.length = 255;
    return out;
}

}  // namespace ifxtest
