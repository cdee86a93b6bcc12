// informix/infprocparse.cpp
//
// The procedure header parser. Comments are taken out first, then items are split at commas
// outside quotes and parentheses, and an item at blanks outside them, a parenthesised group
// joining the word before it (CHAR (10) is one token). Type words are found anywhere in a token,
// in a fixed order, so the longer words are tried first where a shorter one is part of them
// (SMALLINT before INT, INT8 before INT). DATETIME and INTERVAL are told from their qualifier
// fields, and a LIKE declaration reaches the server only when its table and column are plain
// names.
#include "informix/infprocparse.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "informix/infcatalog.h"
#include "informix/infcolumns.h"

namespace {
constexpr std::int32_t kLongSize = 2147483647;

// Local-name ids of the type-information rows.
enum : std::uint16_t {
    kRowChar = 20115,
    kRowVarchar = 20116,
    kRowByte = 20118,
    kRowText = 20120,
    kRowDecimal = 20122,
    kRowInteger = 20124,
    kRowInt8 = 20126,
    kRowSmallint = 20129,
    kRowSmallfloat = 20130,
    kRowFloat = 20131,
    kRowDate = 20132,
    kRowDatetimeYearToFraction = 20133,
    kRowDatetimeYearToSecond = 20134,
    kRowDatetimeYearToDay = 20135,
    kRowDatetimeHourToSecond = 20136,
    kRowDatetimeHourToFraction = 20137,
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool contains(std::string_view text, std::string_view word)
{
    return findTokenOutsideQuotes(text, word, false) != std::string_view::npos;
}

bool startsWith(std::string_view text, std::string_view word)
{
    return text.size() >= word.size() &&
        std::equal(word.begin(), word.end(), text.begin(), [](char a, char b) { return upper(a) == upper(b); });
}

// The number at the start of `text` (leading blanks skipped), 0 for none.
std::int32_t leadingNumber(std::string_view text)
{
    std::size_t i = text.find_first_not_of(' ');
    std::int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && n < kLongSize; ++i)
        n = n * 10 + (text[i] - '0');
    return static_cast<std::int32_t>(std::min<std::int64_t>(n, kLongSize));
}

// Walks a text with its quoted strings: `visit(i, depth)` is called for each position outside
// quotes, with the depth of parentheses there; a true answer stops the walk.
template <typename Visit>
void walkOutsideQuotes(std::string_view text, Visit visit)
{
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) {
                if (i + 1 < text.size() && text[i + 1] == quote)
                    ++i;  // a doubled quote belongs to the string
                else
                    quote = 0;
            }
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (visit(i, depth))
            return;
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
    }
}

// The text with each comment ("--" to the end of its line, "{" to "}", "/*" to "*/") made one
// blank; quoted texts stay whole, markers inside them included. A comment's words never become
// a name or a type, and a quote or ";" inside one neither opens a string nor ends the header.
// A comment left open runs to the end of the text.
std::string withoutComments(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;  // a doubled quote closes and opens again: the same text
            out += c;
            continue;
        }
        const char next = i + 1 < text.size() ? text[i + 1] : 0;
        const std::string_view close = c == '-' && next == '-' ? "\n"
            : c == '/' && next == '*'                          ? "*/"
            : c == '{'                                         ? "}"
                                                               : "";
        if (!close.empty()) {
            // "/*/" opens a comment and closes none: the search starts behind the opening marker.
            const std::size_t end = text.find(close, i + (c == '{' ? 1 : 2));
            out += ' ';
            if (end == std::string_view::npos)
                break;
            i = end + close.size() - 1;
            continue;
        }
        if (c == '\'' || c == '"')
            quote = c;
        out += c;
    }
    return out;
}

// The first `c` outside quotes and parentheses at or after `from`.
std::size_t findOutside(std::string_view text, char c, std::size_t from)
{
    std::size_t found = std::string_view::npos;
    walkOutsideQuotes(text, [&](std::size_t i, int depth) {
        if (i >= from && depth == 0 && text[i] == c) {
            found = i;
            return true;
        }
        return false;
    });
    return found;
}

// An item with its white space settled: line ends and tabs outside quotes become blanks, runs
// of blanks outside quotes one blank, and none at either end.
std::string normaliseItem(std::string_view item)
{
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < item.size(); ++i) {
        char c = item[i];
        if (quote) {
            if (c == quote)
                quote = 0;  // a doubled quote closes and opens again: the same text
            out += c;
            continue;
        }
        if (c == '\'' || c == '"')
            quote = c;
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The tokens of a normalised item: blanks outside quotes and parentheses split them, and a
// parenthesised group after a blank joins the token before it.
class Tokens {
public:
    explicit Tokens(std::string_view item) : item_(item) {}

    std::string next()
    {
        std::string token;
        char quote = 0;
        int depth = 0;
        for (; at_ < item_.size(); ++at_) {
            const char c = item_[at_];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                depth = std::max(depth - 1, 0);
            } else if (c == ' ' && depth == 0) {
                if (at_ + 1 < item_.size() && item_[at_ + 1] == '(')
                    continue;  // the group that follows is part of this token
                ++at_;
                break;
            }
            token += c;
        }
        return token;
    }
    bool done() const { return at_ >= item_.size(); }

private:
    std::string_view item_;
    std::size_t at_ = 0;
};

// The non-empty words, one blank between them.
std::string joined(std::initializer_list<std::string_view> words)
{
    std::string out;
    for (const std::string_view word : words) {
        if (word.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += word;
    }
    return out;
}

// Qualifier fields as the encoded lengths number them: YEAR 0 ... SECOND 10, FRACTION(n) 10 + n.
int qualifierField(std::string_view word, int fraction)
{
    static constexpr std::array<std::pair<std::string_view, int>, 6> fields{
        {{"YEAR", 0}, {"MONTH", 2}, {"DAY", 4}, {"HOUR", 6}, {"MINUTE", 8}, {"SECOND", 10}}};
    const std::string_view name = word.substr(0, word.find('('));
    if (startsWith(name, "FRACTION") && name.size() == 8)
        return 10 + fraction;
    for (const auto& [text, field] : fields)
        if (name.size() == text.size() && startsWith(name, text))
            return field;
    return -1;
}

struct DatetimeShape {
    std::int16_t dataType;
    std::int32_t size;
    std::int16_t digits;
    std::uint16_t row;
};

// The ODBC form of a DATETIME from its first and last field: YEAR TO DAY a date, HOUR TO SECOND
// or FRACTION a time, everything else a timestamp with the fraction digits the last field has.
DatetimeShape datetimeShape(int start, int end)
{
    const auto fraction = static_cast<std::int16_t>(end > 10 ? end - 10 : 0);
    if (start == 0 && end == 4)
        return {SQL_TYPE_DATE, 10, 0, kRowDatetimeYearToDay};
    if (start == 6 && end == 10)
        return {SQL_TYPE_TIME, 8, 0, kRowDatetimeHourToSecond};
    if (start == 6 && fraction > 0)
        return {SQL_TYPE_TIME, 9 + fraction, fraction, kRowDatetimeHourToFraction};
    if (fraction == 0)
        return {SQL_TYPE_TIMESTAMP, 19, 0,
                static_cast<std::uint16_t>(start == 0 && end == 10 ? kRowDatetimeYearToSecond
                                                                   : kRowDatetimeYearToFraction)};
    return {SQL_TYPE_TIMESTAMP, 20 + fraction, fraction, kRowDatetimeYearToFraction};
}

// An INTERVAL's SQL type, its type-information row and what its fields add to the leading
// precision, by its first and last field.
struct IntervalShape {
    std::int16_t dataType;
    std::uint16_t row;
    std::int32_t extra;
};

IntervalShape intervalShape(int start, int end)
{
    const int last = std::min(end, 10);
    switch (start) {
    case 0: return last == 0 ? IntervalShape{101, 20138, 0} : IntervalShape{107, 20139, 3};
    case 2: return {102, 20140, 0};
    case 4:
        return last == 4 ? IntervalShape{103, 20141, 0}
            : last == 6  ? IntervalShape{108, 20142, 3}
            : last == 8  ? IntervalShape{109, 20143, 6}
                         : IntervalShape{110, 20144, 9};
    case 6:
        return last == 6 ? IntervalShape{104, 20146, 0}
            : last == 8  ? IntervalShape{111, 20147, 3}
                         : IntervalShape{112, 20148, 6};
    case 8: return last == 8 ? IntervalShape{105, 20150, 0} : IntervalShape{113, 20151, 3};
    default: return {106, 20153, 0};
    }
}

// The Informix fraction scale when FRACTION comes without digits.
constexpr int kDefaultFraction = 3;

// `table` of a LIKE declaration as the probe may name it: [database:][owner.]name.
bool isProbeTable(std::string_view table)
{
    if (const std::size_t colon = table.find(':'); colon != std::string_view::npos) {
        if (!isCatalogIdentifier(table.substr(0, colon)))
            return false;
        table = table.substr(colon + 1);
    }
    if (const std::size_t dot = table.find('.'); dot != std::string_view::npos) {
        if (!isPlainIdentifier(table.substr(0, dot)))
            return false;
        table = table.substr(dot + 1);
    }
    return isPlainIdentifier(table);
}

class ItemParser {
public:
    ItemParser(const InfProcedureParseContext& context, InfProcedureItem& item) : context_(context), item_(item) {}

    void setRow(std::uint16_t row)
    {
        const char* name = context_.typeName ? context_.typeName(row) : nullptr;
        item_.typeName = name ? name : "";
    }

    // The type of a column the server described (LIKE).
    void describedType(std::uint16_t code, std::uint32_t length)
    {
        const std::uint32_t high = length >> 8 & 0xFF, low = length & 0xFF;
        const int start = static_cast<int>(length >> 4 & 0xF), end = static_cast<int>(length & 0xF);
        item_.dataType = 0;
        item_.columnSize = 0;
        item_.decimalDigits = 0;
        item_.typeName.clear();
        auto set = [&](std::int16_t type, std::int32_t size, std::uint16_t row) {
            item_.dataType = type;
            item_.columnSize = size;
            setRow(row);
        };
        switch (code & 0xFF) {
        case 0:
        case 15: set(SQL_CHAR, static_cast<std::int32_t>(length), kRowChar); break;
        case 1: set(SQL_SMALLINT, 5, kRowSmallint); break;
        case 2:
        case 6: set(SQL_INTEGER, 10, kRowInteger); break;
        case 3: set(SQL_DOUBLE, 15, kRowFloat); break;
        case 4: set(SQL_REAL, 7, kRowSmallfloat); break;
        case 5:
        case 8:
            // A floating decimal (scale 255) is a DOUBLE or REAL by its precision.
            set(low == 255 ? (high > 8 ? SQL_DOUBLE : SQL_REAL) : SQL_DECIMAL, static_cast<std::int32_t>(high),
                kRowDecimal);
            item_.decimalDigits = static_cast<std::int16_t>(low == 255 ? 0 : low);
            break;
        case 7: set(SQL_TYPE_DATE, 10, kRowDate); break;
        case 10: {
            const DatetimeShape shape = datetimeShape(start, end);
            set(shape.dataType, shape.size, shape.row);
            item_.decimalDigits = shape.digits;
            break;
        }
        case 11: set(SQL_LONGVARBINARY, kLongSize, kRowByte); break;
        case 12: set(SQL_LONGVARCHAR, kLongSize, kRowText); break;
        case 13:
        case 16: set(SQL_VARCHAR, static_cast<std::int32_t>(low), kRowVarchar); break;
        case 14: {
            const int digits = end > 10 ? end - 10 : 0;
            const IntervalShape shape = intervalShape(start, end);
            const std::int32_t leading = static_cast<std::int32_t>(high) - (end - start);
            set(shape.dataType, leading + shape.extra + (digits ? digits + 1 : 0), shape.row);
            item_.decimalDigits = static_cast<std::int16_t>(digits);
            break;
        }
        case 17:
        case 18: set(SQL_BIGINT, 19, kRowInt8); break;
        default: break;
        }
    }

    // A declared INTERVAL: `qualifier` is "DAY(5) TO SECOND" and the like.
    void declaredInterval(std::string_view qualifier)
    {
        const std::size_t to = findTokenOutsideQuotes(qualifier, " TO ", false);
        const std::string_view first = qualifier.substr(0, to);
        const std::string_view last = to == std::string_view::npos ? first : qualifier.substr(to + 4);
        int fraction = 0;
        if (const std::size_t open = last.find('('); open != std::string_view::npos)
            fraction = leadingNumber(last.substr(open + 1));
        else if (startsWith(last, "FRACTION"))
            fraction = kDefaultFraction;
        const int start = qualifierField(first, 0), end = qualifierField(last, fraction);
        if (start < 0 || end < start)
            return;  // no type is told
        const IntervalShape shape = intervalShape(start, end);
        std::int32_t leading = 0;
        if (const std::size_t open = first.find('('); open != std::string_view::npos)
            leading = leadingNumber(first.substr(open + 1));
        else
            leading = start == 0 ? 4 : 2;
        const int digits = end > 10 ? end - 10 : 0;
        item_.dataType = shape.dataType;
        item_.columnSize = leading + shape.extra + (digits ? digits + 1 : 0);
        item_.decimalDigits = static_cast<std::int16_t>(digits);
    }

    // A declared DATETIME from its fields, "YEAR TO FRACTION(3)" and the like.
    void declaredDatetime(std::string_view startWord, std::string_view endWord)
    {
        int fraction = kDefaultFraction;
        if (const std::size_t open = endWord.find('('); open != std::string_view::npos)
            fraction = leadingNumber(endWord.substr(open + 1));
        const int start = qualifierField(startWord, 0), end = qualifierField(endWord, fraction);
        const DatetimeShape shape =
            start < 0 || end < start || end > 15 ? datetimeShape(0, 15) : datetimeShape(start, end);
        item_.dataType = shape.dataType;
        item_.columnSize = shape.size;
        item_.decimalDigits = shape.digits;
    }

    // The keyword rules, first match, on a type whose size and digits are settled.
    void keywordType(Tokens& tokens)
    {
        const std::string& name = item_.typeName;
        auto set = [&](std::int16_t type, std::int32_t size, std::uint16_t row) {
            item_.dataType = type;
            if (size != 0)
                item_.columnSize = size;
            if (row != 0)
                setRow(row);
        };
        if (extendedType())
            return;
        if (contains(name, "BYTE"))
            set(SQL_LONGVARBINARY, kLongSize, 0);
        else if (contains(name, "TEXT"))
            set(SQL_LONGVARCHAR, kLongSize, 0);
        else if (contains(name, "DEC") || contains(name, "NUMERIC"))
            set(SQL_DECIMAL, 0, kRowDecimal);
        else if (contains(name, "MONEY"))
            set(SQL_DECIMAL, 0, 0);
        else if (contains(name, "SMALLINT"))
            set(SQL_SMALLINT, 5, 0);
        else if (contains(name, "SMALLFLOAT") || contains(name, "REAL"))
            set(SQL_REAL, 7, kRowSmallfloat);
        else if (contains(name, "FLOAT"))
            set(SQL_DOUBLE, 15, kRowFloat);
        else if (contains(name, "VARCHAR") || contains(name, "VARYING")) {
            set(SQL_VARCHAR, 0, kRowVarchar);
            if (item_.columnSize == 0)
                item_.columnSize = lvarcharSize();
        } else if (contains(name, "CHAR"))
            set(SQL_CHAR, 0, kRowChar);
        else if (contains(name, "DATE"))
            set(SQL_TYPE_DATE, 10, 0);
        else if (contains(name, "DOUBLE")) {
            if (Tokens probe = tokens; startsWith(probe.next(), "PRECISION"))
                tokens.next();
            set(SQL_DOUBLE, 15, kRowFloat);
        } else if (contains(name, "INT8") || contains(name, "SERIAL8") || contains(name, "BIGINT") ||
                   contains(name, "BIGSERIAL"))
            // Before INT: a 64-bit parameter bound as a 32-bit one would lose its high half.
            set(SQL_BIGINT, 19, kRowInt8);
        else if (contains(name, "INT") || contains(name, "SERIAL"))
            set(SQL_INTEGER, 10, kRowInteger);
    }

    std::int32_t lvarcharSize() const { return context_.longLvarchar ? 32739 : 2048; }

    // LVARCHAR, BOOLEAN, BLOB and CLOB, typed as a column of the type is described, so both
    // answers agree; a declared LVARCHAR size stands. The whole name must match: a user type
    // such as MYBLOB is none of them.
    bool extendedType()
    {
        static constexpr std::array<std::pair<std::string_view, std::int32_t>, 4> kExtendedIds{
            {{"LVARCHAR", 1}, {"BOOLEAN", 5}, {"BLOB", 10}, {"CLOB", 11}}};
        constexpr std::int32_t kFixedOpaque = 41;
        for (const auto& [word, id] : kExtendedIds) {
            if (item_.typeName.size() != word.size() || !startsWith(item_.typeName, word))
                continue;
            const InfColumnType type = informixColumnType(kFixedOpaque, 0, id, lvarcharSize());
            item_.dataType = type.dataType;
            item_.typeName = type.typeName;
            if (item_.columnSize == 0)
                item_.columnSize = type.columnSize.value_or(0);  // none: the framework's fixed size
            return true;
        }
        return false;
    }

    // 1 when the item gave a row, 0 when it is empty.
    int parse(std::string_view rawItem, bool parameter)
    {
        const std::string itemText = normaliseItem(rawItem);
        if (itemText.empty())
            return 0;
        Tokens tokens(itemText);
        if (parameter) {
            item_.name = tokens.next();
            item_.columnType = SQL_PARAM_INPUT;
        } else {
            item_.name.clear();
            item_.columnType = SQL_RESULT_COL;
        }
        item_.typeName = tokens.next();
        if (startsWith(item_.typeName, "CHAR")) {
            if (Tokens probe = tokens; startsWith(probe.next(), "VARYING"))
                item_.typeName = tokens.next();
        }

        if (contains(item_.typeName, "REFERENCES")) {
            item_.typeName = tokens.next();
        } else if (contains(item_.typeName, "LIKE")) {
            qualified_ = true;
            likeType(tokens.next());
        } else if (contains(item_.typeName, "DATETIME")) {
            qualified_ = true;
            const std::string start = tokens.next(), to = tokens.next(), end = tokens.next();
            item_.typeName = joined({item_.typeName, start, to, end});
            declaredDatetime(start, end);
        } else if (contains(item_.typeName, "INTERVAL")) {
            qualified_ = true;
            const std::string start = tokens.next(), to = tokens.next(), end = tokens.next();
            const std::string qualifier = joined({start, to, end});
            item_.typeName = joined({item_.typeName, qualifier});
            declaredInterval(qualifier);
        }

        if (item_.columnSize == 0 && item_.dataType == 0) {
            if (const std::size_t open = item_.typeName.find('('); open != std::string::npos) {
                const std::string_view arguments = std::string_view(item_.typeName).substr(open + 1);
                item_.columnSize = leadingNumber(arguments);
                if (const std::size_t comma = arguments.find(','); comma != std::string_view::npos)
                    item_.decimalDigits = static_cast<std::int16_t>(leadingNumber(arguments.substr(comma + 1)));
                item_.typeName.erase(open);
            } else if (contains(item_.typeName, "MONEY")) {
                item_.columnSize = 16;
                item_.decimalDigits = 2;
            }
        }
        if (item_.dataType == 0 && !qualified_)
            keywordType(tokens);

        if (Tokens probe = tokens; contains(probe.next(), "DEFAULT")) {
            tokens.next();
            item_.defaultValue = tokens.next();
        }
        return 1;
    }

private:
    // LIKE table.column: the column's type from the server, or no type at all.
    void likeType(std::string_view reference)
    {
        item_.typeName.clear();
        const std::size_t dot = reference.rfind('.');
        if (dot == std::string_view::npos || !context_.describeColumn)
            return;
        const std::string_view table = reference.substr(0, dot), column = reference.substr(dot + 1);
        // Names from a procedure's text go into a probe's SQL only as plain identifiers.
        if (!isPlainIdentifier(column) || !isProbeTable(table))
            return;
        std::uint16_t code = 0;
        std::uint32_t length = 0;
        if (context_.describeColumn(table, column, code, length))
            describedType(code, length);
    }

    const InfProcedureParseContext& context_;
    InfProcedureItem& item_;
    // LIKE, DATETIME and INTERVAL have their type, or none: never one of a keyword ("INT" in
    // "INTERVAL").
    bool qualified_ = false;
};

// Splits `list` at commas outside quotes and parentheses and parses each item until one is
// empty; `ordinal` counts the items.
void parseItems(std::string_view list, bool parameters, const InfProcedureParseContext& context,
                std::vector<InfProcedureItem>& items)
{
    std::uint16_t ordinal = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = findOutside(list, ',', at);
        const std::string_view itemText = list.substr(at, comma == std::string_view::npos ? comma : comma - at);
        InfProcedureItem item;
        if (ItemParser(context, item).parse(itemText, parameters) == 0)
            return;
        item.ordinal = ++ordinal;
        items.push_back(std::move(item));
        if (comma == std::string_view::npos || comma + 1 >= list.size())
            return;
        at = comma + 1;
    }
}
}  // namespace

std::size_t findTokenOutsideQuotes(std::string_view text, std::string_view token, bool outsideParentheses)
{
    if (token.empty())
        return std::string_view::npos;
    std::size_t found = std::string_view::npos;
    walkOutsideQuotes(text, [&](std::size_t i, int depth) {
        if ((!outsideParentheses || depth == 0) && startsWith(text.substr(i), token)) {
            found = i;
            return true;
        }
        return false;
    });
    return found;
}

bool isProcedureHeaderComplete(std::string_view source)
{
    const std::string text = withoutComments(source);
    return findTokenOutsideQuotes(text, ";", false) != std::string_view::npos ||
        findTokenOutsideQuotes(text, "END PROCEDURE", true) != std::string_view::npos;
}

std::vector<InfProcedureItem> parseProcedureHeader(std::string_view source, const InfProcedureParseContext& context)
{
    std::vector<InfProcedureItem> items;
    const std::string uncommented = withoutComments(source);
    std::string_view text = uncommented;
    text = text.substr(0, findTokenOutsideQuotes(text, ";", false));
    const std::size_t create = findTokenOutsideQuotes(text, "CREATE", false);
    if (create == std::string_view::npos)
        return items;
    std::string_view rest = text.substr(create);
    // The first of the two words is the routine's: a function's parameter procedure_id holds
    // the other one, and the list would be looked for behind it.
    const std::size_t kind =
        std::min(findTokenOutsideQuotes(rest, "PROCEDURE", false), findTokenOutsideQuotes(rest, "FUNCTION", false));
    if (kind == std::string_view::npos)
        return items;
    rest = rest.substr(kind);
    const std::size_t open = findTokenOutsideQuotes(rest, "(", false);
    if (open == std::string_view::npos)
        return items;
    // The ")" that closes the list, counting the groups inside it.
    std::size_t close = std::string_view::npos;
    walkOutsideQuotes(rest, [&](std::size_t i, int depth) {
        if (i > open && depth == 1 && rest[i] == ')') {
            close = i;
            return true;
        }
        return false;
    });
    if (close == std::string_view::npos)
        return items;
    parseItems(rest.substr(open + 1, close - open - 1), true, context, items);
    // A function may name its return types after RETURNS as well: the first of the two words
    // opens them.
    const std::string_view after = rest.substr(close + 1);
    std::size_t returning = findTokenOutsideQuotes(after, "RETURNING", false), word = 9;
    if (const std::size_t returns = findTokenOutsideQuotes(after, "RETURNS", false); returns < returning) {
        returning = returns;
        word = 7;
    }
    if (returning != std::string_view::npos)
        parseItems(after.substr(returning + word), false, context, items);
    return items;
}
