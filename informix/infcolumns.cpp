// informix/infcolumns.cpp
//
// The Informix statement's SQLColumns, SQLPrimaryKeys, SQLForeignKeys, SQLStatistics and
// SQLSpecialColumns: the catalog texts, run on the statement's own server statement, and each
// row made into the ODBC row. One index row gives a statistics row per used part, numbered by
// its place in the index and named by the column number it holds; the ROWID row comes from a
// PREPARE of "SELECT ROWID FROM" the table, whose failure (a view) only declines.
#include "informix/infcolumns.h"

#include <sqlext.h>

#include <cstdlib>
#include <vector>

#include "foundation/zoerror.h"
#include "framework/basecolumns.h"
#include "framework/baseerr.h"
#include "informix/infcatalog.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"

namespace {
// Sets the width of the index queries as well as the loops that read them: statistics rows have 5
// + 16 = 21 columns and foreign key rows 13 + 16 = 29. The query texts, the counts given to
// openCatalogQuery and the read positions all follow from it.
constexpr int kIndexParts = 16;

// DATETIME and INTERVAL qualifiers: total digits in bits 8-15, start field in 4-7, end in 0-3
// (YEAR 0, MONTH 2, DAY 4, HOUR 6, MINUTE 8, SECOND 10, FRACTION(1) to (5) 11 to 15).
constexpr std::int32_t kYearToDay = 2052, kHourToSecond = 1642, kHourToFraction5 = 2927, kYearToSecond = 3594,
                       kYearToFraction1 = 3851, kYearToFraction2 = 4108, kYearToFraction3 = 4365,
                       kYearToFraction4 = 4622;
// The field codes that the start and end halves of a qualifier are compared with. From FRACTION(1)
// on, the end code minus 10 is the number of fraction digits.
constexpr int kFieldYear = 0, kFieldMonth = 2, kFieldDay = 4, kFieldHour = 6, kFieldMinute = 8, kFieldFraction1 = 11;

// Picks the ODBC interval type from the start and end fields. 2122 is 0x084A: 8 digits, start 4
// (DAY), end 10 (SECOND), so SQL_INTERVAL_DAY_TO_SECOND. The last choice of each chain also takes
// the fraction ends 11 to 15, because ODBC has no separate type for them.
SQLSMALLINT intervalType(std::int32_t collength)
{
    const int start = collength >> 4 & 0xF, end = collength & 0xF;
    switch (start) {
    case kFieldYear: return end == kFieldYear ? SQL_INTERVAL_YEAR : SQL_INTERVAL_YEAR_TO_MONTH;
    case kFieldMonth: return SQL_INTERVAL_MONTH;
    case kFieldDay:
        return end == kFieldDay   ? SQL_INTERVAL_DAY
            : end == kFieldHour   ? SQL_INTERVAL_DAY_TO_HOUR
            : end == kFieldMinute ? SQL_INTERVAL_DAY_TO_MINUTE
                                  : SQL_INTERVAL_DAY_TO_SECOND;
    case kFieldHour:
        return end == kFieldHour  ? SQL_INTERVAL_HOUR
            : end == kFieldMinute ? SQL_INTERVAL_HOUR_TO_MINUTE
                                  : SQL_INTERVAL_HOUR_TO_SECOND;
    case kFieldMinute: return end == kFieldMinute ? SQL_INTERVAL_MINUTE : SQL_INTERVAL_MINUTE_TO_SECOND;
    default: return SQL_INTERVAL_SECOND;
    }
}

// The value must already be cut to its 16 bits, as informixColumnType does. The default is wider
// than its name: informixTypeToSqlType makes a timestamp of each DATETIME qualifier it does not
// list, and those are named FRACTION(5) here too.
const char* timestampName(std::int32_t collength)
{
    switch (collength) {
    case kYearToSecond: return "DATETIME YEAR TO SECOND";
    case kYearToFraction1: return "DATETIME YEAR TO FRACTION(1)";
    case kYearToFraction2: return "DATETIME YEAR TO FRACTION(2)";
    case kYearToFraction3: return "DATETIME YEAR TO FRACTION(3)";
    case kYearToFraction4: return "DATETIME YEAR TO FRACTION(4)";
    default: return "DATETIME YEAR TO FRACTION(5)";
    }
}

// Takes the low byte of coltype, without the flag bits. Columns with an extended id do not get
// here, as informixColumnType names them by that id.
const char* codeName(int code)
{
    switch (code) {
    case 0: return "CHAR";
    case 1: return "SMALLINT";
    case 2: return "INTEGER";
    case 3: return "FLOAT";
    case 4: return "SMALLFLOAT";
    case 5: return "DECIMAL";
    case 6: return "SERIAL";
    case 7: return "DATE";
    case 8: return "MONEY";
    case 10: return "DATETIME";
    case 11: return "BYTE";
    case 12:
    case 43: return "TEXT";
    case 13: return "VARCHAR";
    case 14: return "INTERVAL";
    case 15: return "NCHAR";
    case 16: return "NVARCHAR";
    case 17: return "INT8";
    case 18: return "SERIAL8";
    case 41: return "UDTFIXED";
    case 45: return "BOOL";
    default: return "UNKNOWN TYPE";
    }
}

// The extended ids the catalog describes: LVARCHAR, BOOLEAN, BLOB, CLOB.
bool isKnownExtendedId(std::int32_t id) { return id == 0 || id == 1 || id == 5 || id == 10 || id == 11; }

// Ends just before the value, which the caller adds as a quoted literal: "b.owner" and "=" give "
// and LOWER(b.owner) = ". In the LOWER form the value has to be lower-cased already, which
// catalogNames does under the same flag.
std::string ownerClause(const InfCatalogNames& names, std::string_view column, std::string_view op)
{
    return names.implicitTransactions ? " and " + std::string(column) + " " + std::string(op) + " "
                                      : " and LOWER(" + std::string(column) + ") " + std::string(op) + " ";
}

// With "i1." this gives "i1.part1, i1.part2" and so on up to "i1.part16"; an empty alias leaves
// the names bare.
std::string partList(std::string_view alias)
{
    std::string text;
    for (int i = 1; i <= kIndexParts; ++i)
        text += (i > 1 ? ", " : "") + std::string(alias) + "part" + std::to_string(i);
    return text;
}

// Joins two indexes place by place. For a foreign key (a, b) that refers to (x, y) it pairs a with
// x and b with y, but not a with y. The result is a chain of ORs without an outer bracket, so the
// caller has to put it in one.
std::string partPairs()
{
    std::string text;
    for (int i = 1; i <= kIndexParts; ++i) {
        const std::string n = std::to_string(i);
        text += (i > 1 ? "OR " : "") + std::string("(cl2.colno = i2.part") + n + " AND cl1.colno = i1.part" + n + ") ";
    }
    return text;
}
}  // namespace

// Only the low byte of coltype names the type; the bits above it are flags. 258 is 0x102, type 2
// with the NOT NULL bit, and gives SQL_INTEGER just as 2 does.
SQLSMALLINT informixTypeToSqlType(std::int32_t coltype, std::int32_t collength, std::int32_t extendedId)
{
    switch (coltype & 0xFF) {
    case 0:
    case 15: return SQL_CHAR;
    case 1: return SQL_SMALLINT;
    case 2:
    case 6: return SQL_INTEGER;
    case 3: return SQL_DOUBLE;
    case 4: return SQL_REAL;
    case 5:
        // A floating DECIMAL (scale byte 255) is a binary floating number of its precision.
        if ((collength & 0xFF) == 0xFF)
            return (collength >> 8 & 0xFF) >= 9 ? SQL_DOUBLE : SQL_REAL;
        return SQL_DECIMAL;
    case 8: return SQL_DECIMAL;
    case 7: return SQL_TYPE_DATE;
    case 10:
        // YEAR TO DAY becomes a date, and HOUR TO SECOND and HOUR TO FRACTION(5) become times. Any
        // other qualifier is reported as a timestamp.
        if (collength == kYearToDay)
            return SQL_TYPE_DATE;
        return collength == kHourToSecond || collength == kHourToFraction5 ? SQL_TYPE_TIME : SQL_TYPE_TIMESTAMP;
    case 11: return SQL_LONGVARBINARY;
    case 12: return SQL_LONGVARCHAR;
    case 13:
    case 16:
    case 40: return SQL_VARCHAR;
    case 14: return intervalType(collength);
    case 17:
    case 18: return SQL_BIGINT;
    case 41:
        // Code 41 is shared by several types, so only the extended id can tell a BOOLEAN from a
        // BLOB or a CLOB.
        switch (extendedId) {
        case 1: return SQL_VARCHAR;
        case 5: return SQL_BIT;
        case 10: return SQL_LONGVARBINARY;
        case 11: return SQL_LONGVARCHAR;
        default: return SQL_CHAR;
        }
    default: return SQL_CHAR;
    }
}

// Works out the SQL type first and derives name, size and digits from it. For types that have no
// case below, such as INTEGER or DATE, columnSize keeps the value InfColumnType starts with, and
// decimalDigits likewise. lvarcharSize stands in where the catalog holds a length of 0.
InfColumnType informixColumnType(std::int32_t coltype, std::int32_t collength, std::int32_t extendedId,
                                 std::int32_t lvarcharSize)
{
    InfColumnType out;
    const SQLSMALLINT type = out.dataType = informixTypeToSqlType(coltype, collength, extendedId);
    // collength can arrive as a negative SMALLINT. VARCHAR(255,200) is stored as 200 * 256 + 255 =
    // 51455, which reads as -14081 in 16 signed bits; the cast brings 51455 back, so low is 255
    // and high is 200.
    const auto length = static_cast<std::int32_t>(static_cast<std::uint16_t>(collength));
    const std::int32_t high = length >> 8 & 0xFF, low = length & 0xFF, end = length & 0xF;
    // Bit 0x100 marks NOT NULL: coltype 2 is a nullable INTEGER, 258 one that takes no nulls.
    out.nullable = coltype < 0x100 ? SQL_NULLABLE : SQL_NO_NULLS;

    // The extended id is asked before the SQL type because types overlap there: an LVARCHAR and a
    // VARCHAR are both SQL_VARCHAR, and only the id can give the right name.
    if (extendedId != 0) {
        out.typeName = extendedId == 1 ? "LVARCHAR"
            : extendedId == 5          ? "BOOLEAN"
            : extendedId == 10         ? "BLOB"
            : extendedId == 11         ? "CLOB"
                                       : "UNKNOWN TYPE";
    } else if (type == SQL_TYPE_TIMESTAMP) {
        out.typeName = timestampName(length);
    } else if (type == SQL_TYPE_DATE) {
        // A DATE and a DATETIME YEAR TO DAY both arrive here as SQL_TYPE_DATE. The type code is
        // checked along with the length, so a DATE is not taken for a DATETIME by its collength.
        out.typeName = length == kYearToDay && (coltype & 0xFF) == 10 ? "DATETIME YEAR TO DAY" : "DATE";
    } else if (type == SQL_TYPE_TIME) {
        out.typeName = length == kHourToSecond ? "DATETIME HOUR TO SECOND" : "DATETIME HOUR TO FRACTION(5)";
    } else if (type == SQL_REAL) {
        // A floating DECIMAL is named after the type it was mapped to, so with 8 digits it shows
        // as SMALLFLOAT and with 16 as FLOAT.
        out.typeName = "SMALLFLOAT";
    } else if (type == SQL_DOUBLE) {
        out.typeName = "FLOAT";
    } else {
        out.typeName = codeName(coltype & 0xFF);
    }

    // For an extended id outside the known ones collength is not interpreted at all; the size is a
    // fixed 1.
    if (!isKnownExtendedId(extendedId)) {
        out.columnSize = 1;
    } else {
        switch (type) {
        case SQL_CHAR: out.columnSize = length; break;
        case SQL_DECIMAL: out.columnSize = high; break;
        case SQL_VARCHAR:
            // An LVARCHAR's length is not split into a minimum and a maximum: LVARCHAR(1000)
            // stores 1000, which the low byte would read as 232.
            if (extendedId == 1 || (coltype & 0xFF) == 40)
                out.columnSize = length != 0 ? length : lvarcharSize;
            else
                out.columnSize = low != 0 ? low : lvarcharSize;
            break;
        // The printed widths: "hh:mm:ss" takes 8 characters, and a point with five digits makes it
        // 14.
        case SQL_TYPE_TIME: out.columnSize = length == kHourToSecond ? 8 : 14; break;
        case SQL_TYPE_TIMESTAMP:
            // "yyyy-mm-dd hh:mm:ss" takes 19 characters. A fraction adds its point and its digits,
            // so FRACTION(1) jumps to 21 and each further digit adds one.
            out.columnSize = length == kYearToSecond ? 19
                : length == kYearToFraction1         ? 21
                : length == kYearToFraction2         ? 22
                : length == kYearToFraction3         ? 23
                : length == kYearToFraction4         ? 24
                                                     : 25;
            break;
        case SQL_BIGINT: out.columnSize = 19; break;
        case SQL_LONGVARBINARY:
        case SQL_LONGVARCHAR: out.columnSize = 2147483647; break;
        // The high byte counts an interval's digits, and the cases below add one for each
        // separator between its fields. DAY(2) TO SECOND has 8 digits and 3 separators, so 11, as
        // in "12 10:30:59". Ending in FRACTION(3) it has 11 digits: 11 + 3, and 1 more for the
        // point, make 15.
        case SQL_INTERVAL_YEAR:
        case SQL_INTERVAL_MONTH:
        case SQL_INTERVAL_DAY:
        case SQL_INTERVAL_HOUR:
        case SQL_INTERVAL_MINUTE:
        case SQL_INTERVAL_SECOND: out.columnSize = high; break;
        case SQL_INTERVAL_YEAR_TO_MONTH:
        case SQL_INTERVAL_DAY_TO_HOUR:
        case SQL_INTERVAL_HOUR_TO_MINUTE: out.columnSize = high + 1; break;
        case SQL_INTERVAL_DAY_TO_MINUTE:
        case SQL_INTERVAL_HOUR_TO_SECOND: out.columnSize = high + 2; break;
        case SQL_INTERVAL_DAY_TO_SECOND: out.columnSize = high + 3; break;
        case SQL_INTERVAL_MINUTE_TO_SECOND: out.columnSize = high + 1; break;
        default: break;
        }
        // The seconds' fraction takes its point.
        if (end >= kFieldFraction1 &&
            (type == SQL_INTERVAL_SECOND || type == SQL_INTERVAL_DAY_TO_SECOND || type == SQL_INTERVAL_HOUR_TO_SECOND ||
             type == SQL_INTERVAL_MINUTE_TO_SECOND))
            out.columnSize = *out.columnSize + 1;
    }

    // An INTERVAL's digits are its fraction's, NOT NULL or not.
    if ((coltype & 0xFF) == 14) {
        // The end codes 11 to 15 stand for one to five fraction digits, so end 13 gives 3. An
        // interval without a fraction leaves decimalDigits as it was.
        if (end >= kFieldFraction1)
            out.decimalDigits = static_cast<std::int16_t>(end - 10);
    } else if (type == SQL_TYPE_TIMESTAMP) {
        out.decimalDigits = static_cast<std::int16_t>(length == kYearToSecond          ? 0
                                                          : length == kYearToFraction1 ? 1
                                                          : length == kYearToFraction2 ? 2
                                                          : length == kYearToFraction3 ? 3
                                                          : length == kYearToFraction4 ? 4
                                                                                       : 5);
    } else if (type == SQL_TYPE_TIME) {
        out.decimalDigits = static_cast<std::int16_t>(length == kHourToSecond ? 0 : 5);
    } else if (type == SQL_DECIMAL) {
        // A scale byte of 255 gets here only from code 8, because a DECIMAL with that byte was
        // already mapped to SQL_REAL or SQL_DOUBLE. It means that no scale is fixed and is
        // reported as 0.
        out.decimalDigits = static_cast<std::int16_t>(low == 0xFF ? 0 : low);
    }
    return out;
}

// Turns the letter and text of a sysdefaults row into the column's default. nullopt means that no
// default is reported, which differs from the text "NULL" for an explicit null default. A column
// without a sysdefaults row has no letter and ends at the first test.
std::optional<std::string> informixColumnDefault(const std::optional<std::string>& letter,
                                                 const std::optional<std::string>& text, SQLSMALLINT dataType)
{
    if (!letter || letter->empty())
        return std::nullopt;
    switch ((*letter)[0]) {
    case 'C': return "CURRENT";
    case 'N': return "NULL";
    case 'S': return "DBSERVERNAME";
    case 'T': return "TODAY";
    case 'U': return "USER";
    case 'L': break;
    default: return std::nullopt;
    }
    std::string value = text.value_or("");
    // The trailing blanks must go before the search for the first word below: in "42  " the blank
    // after the number would otherwise be taken for the separator and the number thrown away.
    value.erase(value.find_last_not_of(" \t") + 1);
    const bool character = dataType == SQL_CHAR || dataType == SQL_VARCHAR;
    if (!character) {
        // The server keeps a literal of another type after a word of its own; a text without
        // that word is taken whole.
        if (const std::size_t blank = value.find(' '); blank != std::string::npos)
            value.erase(0, blank + 1);
    }
    // 252 characters plus the two quotes make 254, the longest quoted default given back. One of
    // 253 characters is answered with the bare word TRUNCATED, without quotes, so that it cannot
    // be mistaken for a literal of that text.
    if (character || dataType == SQL_TYPE_DATE || dataType == SQL_TYPE_TIMESTAMP)
        return value.size() > 252 ? std::string("TRUNCATED") : "'" + value + "'";
    return value;
}

// Builds the name for a FROM clause. Database stores, owner joe and table items with quoteOwner
// set give stores:"joe".items. A part that is neither quoted nor a plain name gives nullopt, which
// callers treat as a table they cannot ask about, not as an error. An empty catalog or schema is
// left out like an absent one.
std::optional<std::string> qualifiedTableName(const std::optional<std::string>& catalog,
                                              const std::optional<std::string>& schema, const std::string& table,
                                              bool quoteOwner, bool quoteTable)
{
    // An inner double quote is doubled, so a"b is written "a""b" and cannot end the name early.
    auto quoted = [](std::string_view name) {
        std::string out = "\"";
        for (const char c : name) {
            out += c;
            if (c == '"')
                out += '"';
        }
        return out + "\"";
    };
    std::string name;
    if (catalog && !catalog->empty()) {
        // The catalog has no quoted form, so it must pass the name check whatever the two flags
        // say.
        if (!isCatalogIdentifier(*catalog))
            return std::nullopt;
        name = *catalog + ":";
    }
    if (schema && !schema->empty()) {
        if (quoteOwner)
            name += quoted(*schema);
        else if (isPlainIdentifier(*schema))
            name += *schema;
        else
            return std::nullopt;
        name += ".";
    }
    if (quoteTable)
        name += quoted(table);
    else if (isPlainIdentifier(table))
        name += table;
    else
        return std::nullopt;
    return name;
}

// Selects 11 columns that queryColumns reads by position, 0 to 10. OUTER keeps the columns that
// have no sysdefaults row, with NULL for type and default; a plain join would drop them. The
// subselect fetches the source type of a user-defined type.
std::string columnsQueryText(const InfCatalogNames& n)
{
    const std::string p = n.prefix + "informix.";
    std::string text = "Select owner,tabname,colname,coltype,collength," + p + "syscolumns.colno," + p +
        "syscolumns.tabid," + p + "sysdefaults.type," + p + "sysdefaults.default ," + p +
        "syscolumns.extended_id, (select source from " + p + "sysxtdtypes where " + p +
        "syscolumns.extended_id = " + p + "sysxtdtypes.extended_id) from " + p + "syscolumns," + p +
        "systables,OUTER " + p + "sysdefaults where " + p + "syscolumns.tabid=" + p + "systables.tabid and " + p +
        "sysdefaults.tabid=" + p + "systables.tabid and " + p + "syscolumns.colno=" + p + "sysdefaults.colno";
    // When the arguments are identifiers rather than patterns (metadataId) no "%" is added, so the
    // literal does not also select longer names that begin with it.
    if (n.schema)
        text += ownerClause(n, "owner", "like") + quotedLiteral(*n.schema, !n.metadataId);
    if (n.table)
        text += " and " + p + "systables.tabname like " + quotedLiteral(*n.table, !n.metadataId);
    if (n.column)
        text += " and colname like " + quotedLiteral(*n.column, !n.metadataId);
    // The numbers are places in the select list: owner, tabname and colno.
    return text + " order by 1, 2, 6";
}

// Lists the column names that queryStatistics later looks up by number. The first half finds the
// columns of a table of this name; the second takes the name as a synonym and goes through
// syssyntable from its tabid to the base table's btabid. Table names are compared with "=", so
// wildcards have no effect here.
std::string statisticsColumnsText(const InfCatalogNames& n)
{
    const std::string p = n.prefix + "informix.";
    const std::string table = quotedLiteral(n.table.value_or(""));
    std::string text = "Select colname,coltype,collength,colno from " + p + "syscolumns A, " + p +
        "systables B where (A.tabid=B.tabid) and B.tabname=" + table;
    text += n.schema ? ownerClause(n, "B.owner", "=") + quotedLiteral(*n.schema)
                     : " and B.owner = " + quotedLiteral(n.userName);
    text += " union Select colname,coltype,collength,colno from " + p + "syscolumns A, " + p + "systables B, " + p +
        "syssyntable C where (A.tabid = C.btabid AND B.tabid = C.tabid) and B.tabname=" + table;
    if (n.schema)
        text += ownerClause(n, "B.owner", "=") + quotedLiteral(*n.schema);
    return text + " ORDER BY 4";
}

// Joins up to three selects into one result: the indexes of the table, optionally a row with the
// table's row count, and the indexes of the base table when the name is a synonym. A UNION needs
// the same number of columns in each, here 5 and the 16 parts.
std::string statisticsQueryText(const InfCatalogNames& n, bool uniqueOnly, bool withTableRow)
{
    const std::string p = n.prefix + "informix.";
    const std::string table = quotedLiteral(n.table.value_or(""));
    const std::string owner = n.schema ? ownerClause(n, "b.owner", "=") + quotedLiteral(*n.schema)
                                       : " and b.owner = " + quotedLiteral(n.userName);
    const std::string unique = uniqueOnly ? " and idxtype='U'" : "";
    std::string text = "Select b.owner,b.tabname,idxtype,idxname,clustered," + partList("") + " from " + p +
        "sysindexes a, " + p + "systables b where (a.tabid=b.tabid) and b.tabname=" + table + unique + owner;
    if (withTableRow) {
        // The row count takes the place of part1 and 15 zeros fill part2 to part16, which makes 5
        // + 1 + 15 = 21 columns. The two blanks before stat_row are the mark by which
        // queryStatistics knows this row, so the two must change together.
        text += " union Select owner,tabname,' ','  stat_row',' ', nrows";
        for (int i = 2; i <= kIndexParts; ++i)
            text += ", 0";
        text += " from " + p + "systables where tabname=" + table +
            " and owner=" + quotedLiteral(n.schema.value_or(n.userName));
    }
    text += " union Select b.owner,b.tabname,idxtype,idxname,clustered," + partList("") + " from " + p +
        "sysindexes a, " + p + "systables b, " + p +
        "syssyntable c where (a.tabid = c.btabid AND b.tabid = c.tabid) and b.tabname=" + table + unique + owner;
    return text;
}

// The OR over all parts keeps only the columns that belong to the key's index, giving one row for
// each key column. Every row also carries all 16 part numbers, from which queryPrimaryKeys works
// out the column's place in the key.
std::string primaryKeysQueryText(const InfCatalogNames& n)
{
    const std::string p = n.prefix + "informix.";
    std::string text = "select con.owner,tabname,colname,colno,constrname, " + partList("") + " FROM " + p +
        "systables t, " + p + "syscolumns c, " + p + "sysindexes i, " + p +
        "sysconstraints con WHERE t.tabid = i.tabid AND t.tabid = con.tabid AND t.tabid = c.tabid AND constrtype = "
        "'P' AND con.idxname = i.idxname AND con.owner = i.owner AND (";
    for (int i = 1; i <= kIndexParts; ++i)
        text += (i > 1 ? " OR " : "") + std::string("colno = part") + std::to_string(i);
    // The blank after the bracket is needed because the clauses that follow begin with AND and
    // bring none of their own; the table clause ends in a blank for the same reason.
    text += ") ";
    if (n.table)
        text += "AND t.tabname = " + quotedLiteral(*n.table) + " ";
    if (n.schema)
        text += (n.implicitTransactions ? "AND con.owner = " : "AND LOWER(con.owner) = ") + quotedLiteral(*n.schema);
    return text;
}

// With a foreign table the text finds the references that table makes; with only a primary table
// it finds the references made to it. Both forms select the same 13 columns and then the
// referenced index's parts, and in both the aliases ending in 1 are the referenced side and those
// ending in 2 the referring side. queryForeignKeys therefore reads either result with the same
// positions.
std::string foreignKeysQueryText(const InfForeignKeysQuery& q)
{
    const std::string p = q.prefix + "informix.";
    std::string text;
    if (q.fkTable) {
        const std::string fk = quotedLiteral(*q.fkTable);
        text = "SELECT t1.owner, t1.tabname, cl1.colname, t2.owner, t2.tabname, cl2.colname, r1.updrule, "
               "r1.delrule, sc2.constrname, sc1.constrname, r1.constrid, r1.primary, cl1.colno, " +
            partList("i1.") + " FROM " + p + "sysreferences r1," + p + "sysconstraints c1, " + p + "systables t1, " +
            p + "sysconstraints sc1, " + p + "sysindexes i1, " + p + "syscolumns cl1, " + p + "sysreferences r2, " + p +
            "sysconstraints c2, " + p + "systables t2, " + p + "sysconstraints sc2, " + p + "sysindexes i2, " + p +
            "syscolumns cl2 WHERE i1.idxname = sc1.idxname AND (" + partPairs() +
            ") AND cl1.tabid = t1.tabid AND r1.constrid = c1.constrid AND  (t1.tabid = r1.ptabid) AND (sc1.constrid "
            "= r1.constrid OR sc1.constrid = r1.primary) AND (t1.tabid = sc1.tabid) AND c1.tabid = (SELECT st1.tabid "
            "FROM " +
            p + "systables st1 WHERE st1.tabname = " + fk +
            ") AND i2.idxname = sc2.idxname AND cl2.tabid = t2.tabid AND r2.constrid = c2.constrid AND (t2.tabname "
            "= " +
            fk +
            ") AND (sc2.constrid = r2.constrid OR sc2.constrid = r2.primary) AND (t2.tabid = sc2.tabid) AND "
            "c2.tabid = (SELECT st2.tabid FROM " +
            p + "systables st2 WHERE st2.tabname = " + fk + ") AND c1.constrid = c2.constrid ";
    } else {
        // queryForeignKeys sends nothing unless one of the two table names is not empty, so
        // without a foreign table there is a primary one here.
        const std::string pk = quotedLiteral(q.pkTable.value_or(""));
        text = "SELECT t1.owner, t1.tabname, cl1.colname, t2.owner, t2.tabname, cl2.colname, sr1.updrule, "
               "sr1.delrule, sc2.constrname, sc1.constrname, sr1.constrid, sr1.primary, cl1.colno, " +
            partList("i1.") + " FROM " + p + "syscolumns cl1, " + p + "sysindexes i1, " + p + "systables t1, " + p +
            "sysconstraints sc1, " + p + "sysreferences sr1, " + p + "syscolumns cl2, " + p + "sysindexes i2, " + p +
            "systables t2, " + p + "sysconstraints sc2, " + p +
            "sysreferences sr2 WHERE cl2.tabid = i2.tabid AND cl2.tabid = t2.tabid AND (" + partPairs() +
            ") AND ((i2.idxname = sc2.idxname AND sc2.constrid = sr2.constrid AND sr2.ptabid = (SELECT st2.tabid "
            "FROM " +
            p + "systables st2 WHERE st2.tabname = " + pk +
            ") ) AND cl1.tabid = i1.tabid AND cl1.tabid = t1.tabid AND (i1.idxname = sc1.idxname AND sc1.constrid = "
            "sr1.primary AND sr1.ptabid = (SELECT st1.tabid FROM " +
            p + "systables st1 WHERE st1.tabname = " + pk + "))) AND sr1.constrid = sr2.constrid ";
    }
    // These clauses fit both forms because t1 is the referenced table and t2 the referring one in
    // each. They begin with AND without a blank, so whatever stands before them must end in one.
    if (q.pkSchema)
        text +=
            (q.implicitTransactions ? "AND t1.owner = " : "AND LOWER(t1.owner) = ") + quotedLiteral(*q.pkSchema) + " ";
    if (q.fkSchema)
        text +=
            (q.implicitTransactions ? "AND t2.owner = " : "AND LOWER(t2.owner) = ") + quotedLiteral(*q.fkSchema) + " ";
    // With both tables given, the foreign table's form is used and the primary table only narrows
    // its rows.
    if (q.fkTable && q.pkTable)
        text += "AND t1.tabname = " + quotedLiteral(*q.pkTable) + " ";
    // The two forms give sysreferences different aliases, so the order clause has to follow the
    // same choice as the select. Sorting by constraint first keeps the columns of one key
    // together.
    text +=
        q.fkTable ? "ORDER BY r1.constrid,  r1.primary, cl1.colno" : "ORDER BY sr1.constrid, sr1.primary, cl1.colno";
    return text;
}

// ---- The statement's queries

int InfStatement::catalogNames(const std::optional<std::string>& catalog, const std::optional<std::string>& schema,
                               const std::optional<std::string>& table, InfCatalogNames& names, bool& ruledOut)
{
    // Prepares the arguments shared by the catalog texts. A return of 1 is an error already; a
    // return of 0 with ruledOut set means there can be no rows, and names is then only partly
    // filled and must not be used. ruledOut is reset on each call, so one variable can serve
    // several calls in a row.
    InfConnection& connection = infConnection();
    ruledOut = false;
    if (catalog && !catalog->empty()) {
        // A name that is no database name cannot go before the system tables: no rows.
        if (!isCatalogIdentifier(*catalog)) {
            ruledOut = true;
            return 0;
        }
        names.prefix = *catalog + ":";
    }
    const ZoTextEncoding encoding = connection.narrowEncoding();
    names.implicitTransactions = connection.driverFlags() & kInfImplicitTransactions;
    names.metadataId = (options.optionFlags & BaseStatementOptions::kMetadataId) != 0;
    names.userName = connection.userName();
    if (schema) {
        names.schema = schema;
        // Folded under the same condition that makes the texts compare LOWER(owner); folding in
        // one place only would make mixed-case owners fail to match.
        if (!names.implicitTransactions && foldIdentifier(*names.schema, encoding, false) != 0)
            return 1;
    }
    if (table) {
        names.table = table;
        if (foldIdentifier(*names.table, encoding, false) != 0)
            return 1;
    }
    return 0;
}

// Gives the value for the catalog column of the result rows: the argument just as the application
// passed it, or the current database when it passed none.
std::optional<std::string> InfStatement::catalogColumnValue(const std::optional<std::string>& argument)
{
    if (argument)
        return argument;
    return infConnection().databaseName();
}

int InfStatement::queryColumns(BaseColumnsInfo& info)
{
    InfConnection& connection = infConnection();
    // An empty catalog or table names nothing: no rows, and nothing sent.
    if ((info.catalogValue && info.catalogValue->empty()) || (info.tableValue && info.tableValue->empty()))
        return 0;
    InfCatalogNames names;
    bool ruledOut = false;
    // The table is left out here because catalogNames folds it in every case, while SQLColumns
    // must keep its case when delimited identifiers are on. It is folded and set further down
    // instead.
    if (catalogNames(info.catalogValue, info.schemaValue, std::nullopt, names, ruledOut) != 0)
        return 1;
    if (ruledOut)
        return 0;
    const ZoTextEncoding encoding = connection.narrowEncoding();
    // The filter sees the names as the server keeps them.
    if (info.tableValue) {
        if (!connection.delimitedIdentifiers() &&
            (foldIdentifier(*info.tableValue, encoding, false) != 0 ||
             (info.tablePattern && foldIdentifier(*info.tablePattern, encoding, false) != 0)))
            return 1;
        names.table = info.tableValue;
    }
    if (info.columnValue) {
        // Column names are folded even with delimited identifiers on, unlike the table name above.
        if (foldIdentifier(*info.columnValue, encoding, false) != 0 ||
            (info.columnPattern && foldIdentifier(*info.columnPattern, encoding, false) != 0))
            return 1;
        names.column = info.columnValue;
    }
    bool empty = false;
    // Position 10, the source type, is the last one read below, so at least 11 columns must have
    // been described.
    if (openCatalogQuery(columnsQueryText(names), 11, empty) != 0)
        return 1;
    if (empty)
        return 0;
    const std::optional<std::string> catalog = catalogColumnValue(info.catalogValue);
    // The longest LVARCHAR a version stores, one less than the longest value it sends.
    const SQLIClientAPI* server = session();
    const std::int32_t lvarcharSize = server && server->isVersion94OrLater() ? 32739 : 2048;
    return readCatalogRows([&] {
        // 0 also stands for NULL here and means a built-in type, so the type then follows from
        // coltype alone. The same holds when a user-defined type has no source to read at position
        // 10.
        std::int32_t extendedId = catalogNumber(9);
        if (extendedId >= 2048)
            extendedId = catalogNumber(10);  // a user-defined type: its source type
        const InfColumnType type = informixColumnType(catalogNumber(3), catalogNumber(4), extendedId, lvarcharSize);
        BaseColumnRow row;
        row.catalog = catalog;
        row.schema = catalogText(0);
        row.table = catalogText(1);
        row.column = catalogText(2);
        row.dataType = type.dataType;
        row.typeName = type.typeName;
        row.columnSize = type.columnSize;
        row.decimalDigits = type.decimalDigits;
        row.nullable = type.nullable;
        // The default is worked out after the type because quoting depends on it: the text "XY 42"
        // becomes 42 for an INTEGER column, while a CHAR column keeps it whole, as 'XY 42'.
        row.columnDef = informixColumnDefault(catalogText(7), catalogText(8), type.dataType);
        row.ordinal = static_cast<std::uint32_t>(catalogNumber(5));
        info.addColumn(row);
        return 0;
    });
}

// Learns a table's columns by preparing a SELECT * that is not opened, so no rows are read. A
// return of 0 with described still false means that the name could not be written into a statement
// and nothing was sent.
int InfStatement::describeCatalogTable(const std::optional<std::string>& catalog,
                                       const std::optional<std::string>& schema, const std::string& table,
                                       bool& described)
{
    described = false;
    const InfConnection& connection = infConnection();
    const bool delimited = connection.delimitedIdentifiers();
    // The owner is also quoted in a database with implicit transactions, where owners are compared
    // as stored and an unquoted one could lose its case. The table is quoted only with delimited
    // identifiers on.
    const std::optional<std::string> name = qualifiedTableName(
        catalog, schema, table, delimited || (connection.driverFlags() & kInfImplicitTransactions), delimited);
    if (!name)
        return 0;
    SQLIClientAPI* server = session();
    if (!server) {
        postError(kKindNotConnected);
        return 1;
    }
    if (server->prepareStatement(&sqli_, "SELECT * FROM " + *name, 0) < 0)
        return serverFailed();
    prepared_ = true;
    SQLIValueSet* columns = nullptr;
    if (server->getResultColumns(&sqli_, columns) < 0)
        return serverFailed();
    if (!columns || describeColumns(*columns) != 0)
        return 1;
    described = true;
    return 0;
}

// Fills statisticsColumns_ with the name and number of each column. It has to run before the index
// query, because both use the one server statement sqli_ and the index rows are given their column
// names from this list.
int InfStatement::loadStatisticsColumns(const InfCatalogNames& names)
{
    // Emptied before anything can fail, so names from an earlier call are not matched against this
    // table's column numbers.
    statisticsColumns_.clear();
    bool empty = false;
    if (openCatalogQuery(statisticsColumnsText(names), 4, empty) != 0)
        return 1;
    if (!empty && readCatalogRows([&] {
                      statisticsColumns_.push_back({catalogText(0).value_or(""), catalogNumber(3)});
                      return 0;
                  }) != 0)
        return 1;
    // Frees the server statement for the index query that queryStatistics prepares next on the
    // same sqli_.
    return releaseServerStatement(false);
}

// Runs two queries one after the other: the column list, kept in statisticsColumns_, and then the
// indexes. An internal caller gets the index rows without the row that carries the table's row
// count.
int InfStatement::queryStatistics(BaseStatisticsInfo& info, bool internalCaller)
{
    InfCatalogNames names;
    bool ruledOut = false;
    if (catalogNames(info.catalogValue, info.schemaValue, info.tableValue, names, ruledOut) != 0)
        return 1;
    // ruledOut is tested first, so a catalog that cannot exist sends no request; the return then
    // tells this case (0, no rows) from a failed load (1).
    if (ruledOut || loadStatisticsColumns(names) != 0)
        return ruledOut ? 0 : 1;
    bool empty = false;
    if (openCatalogQuery(statisticsQueryText(names, info.unique == SQL_INDEX_UNIQUE, !internalCaller), 5 + kIndexParts,
                         empty) != 0)
        return 1;
    if (empty)
        return 0;
    const std::optional<std::string> catalog = catalogColumnValue(info.catalogValue);
    const bool trimBlank = infConnection().trimBlankFromIndexName() != 0;
    return readCatalogRows([&] {
        const std::optional<std::string> owner = catalogText(0), table = catalogText(1), idxtype = catalogText(2);
        std::optional<std::string> idxname = catalogText(3);
        // Appends a row and fills in the three columns that every kind of row shares. It is called
        // once for each index part, so one fetched row can give several result rows.
        auto start = [&]() -> BaseCatalogRow& {
            BaseCatalogRow& row = info.appendRow();
            row.values[0] = catalog ? BaseCatalogValue::ofText(*catalog) : BaseCatalogValue{};
            row.values[1] = owner ? BaseCatalogValue::ofText(*owner) : BaseCatalogValue{};
            row.values[2] = table ? BaseCatalogValue::ofText(*table) : BaseCatalogValue{};
            return row;
        };
        // This test must come before the blank is trimmed: with one blank removed the mark would
        // no longer begin with two, and the row count would be read as a column number.
        if (idxname && idxname->starts_with("  ")) {
            BaseCatalogRow& row = start();
            row.values[6] = BaseCatalogValue::ofNumber(SQL_TABLE_STAT);
            // The row count stands where an index row has part1. It may come as a floating number,
            // and catalogNumber cuts and clamps it to 32 bits.
            row.values[10] = BaseCatalogValue::ofNumber(catalogNumber(5));
            return 0;
        }
        // A name the server made begins with one blank.
        if (idxname && trimBlank && idxname->starts_with(' '))
            idxname->erase(0, 1);
        const bool clustered = catalogText(4) == "C";
        for (int part = 1; part <= kIndexParts; ++part) {
            // part1 is at position 5, hence 4 + part. Parts 3, -1, 0 give two rows: place 1 is
            // column 3 ascending, place 2 is column 1 descending, and the zero ends the index.
            const std::int32_t column = catalogNumber(static_cast<std::size_t>(4 + part));
            if (column == 0)
                break;
            BaseCatalogRow& row = start();
            // The result column asks whether the index is not unique, so 'U' gives 0 and any other
            // letter 1. A blank or missing type leaves the column unset.
            if (idxtype && !idxtype->empty() && (*idxtype)[0] != ' ')
                row.values[3] = BaseCatalogValue::ofNumber(*idxtype == "U" ? 0 : 1);
            if (idxname)
                row.values[5] = BaseCatalogValue::ofText(*idxname);
            row.values[6] = BaseCatalogValue::ofNumber(clustered ? SQL_INDEX_CLUSTERED : SQL_INDEX_OTHER);
            // The place of the part in its index, however often the row is read.
            row.values[7] = BaseCatalogValue::ofNumber(part);
            // The part holds a column number, not a place in the list: the list mixes the table's
            // columns with a synonym's base table's.
            for (const StatisticsColumn& known : statisticsColumns_)
                if (known.colno == std::abs(column)) {
                    row.values[8] = BaseCatalogValue::ofText(known.name);
                    break;
                }
            row.values[9] = BaseCatalogValue::ofText(column > 0 ? "A" : "D");
        }
        return 0;
    });
}

// The query already yields one row for each key column, so each fetched row becomes one result row
// and only the place in the key has to be worked out.
int InfStatement::queryPrimaryKeys(BasePrimaryKeysInfo& info)
{
    InfCatalogNames names;
    bool ruledOut = false;
    if (catalogNames(info.catalogValue, info.schemaValue, info.tableValue, names, ruledOut) != 0)
        return 1;
    if (ruledOut)
        return 0;
    bool empty = false;
    if (openCatalogQuery(primaryKeysQueryText(names), 5 + kIndexParts, empty) != 0)
        return 1;
    if (empty)
        return 0;
    const std::optional<std::string> catalog = catalogColumnValue(info.catalogValue);
    return readCatalogRows([&] {
        BaseCatalogRow& row = info.appendRow();
        row.values[0] = catalog ? BaseCatalogValue::ofText(*catalog) : BaseCatalogValue{};
        // The positions 0 to 2 (owner, table, column) go to the result columns 1 to 3, since
        // column 0 is the catalog, which the query does not select. A missing text leaves its
        // column unset.
        for (std::size_t i = 0; i < 3; ++i)
            if (const std::optional<std::string> text = catalogText(i))
                row.values[i + 1] = BaseCatalogValue::ofText(*text);
        const std::int32_t colno = catalogNumber(3);
        // The place in the key is the part that holds this column. Column 4 with parts 7, -4, 0
        // gives 2; the sign is dropped because a descending part is stored negative.
        std::int32_t sequence = 0;
        for (int part = 1; part <= kIndexParts; ++part)
            if (std::abs(catalogNumber(static_cast<std::size_t>(4 + part))) == colno)
                sequence = part;
        row.values[4] = BaseCatalogValue::ofNumber(sequence);
        if (const std::optional<std::string> name = catalogText(4))
            row.values[5] = BaseCatalogValue::ofText(*name);
        return 0;
    });
}

int InfStatement::queryForeignKeys(BaseForeignKeysInfo& info)
{
    InfConnection& connection = infConnection();
    // Decides which table drives the query and whose catalog is used. With no table name on either
    // side there is nothing to look up, and the call ends without a request.
    const bool byForeignTable = info.fkTableValue && !info.fkTableValue->empty();
    if (!byForeignTable && !(info.pkTableValue && !info.pkTableValue->empty()))
        return 0;
    InfCatalogNames pk, fk;
    bool ruledOut = false;
    // A single prefix serves the whole text, so both sides are looked up in one database: the
    // foreign table's catalog if that table drives the query, otherwise the primary table's. The
    // second call passes no catalog and only prepares the foreign names.
    if (catalogNames(byForeignTable ? info.fkCatalogValue : info.pkCatalogValue, info.pkSchemaValue, info.pkTableValue,
                     pk, ruledOut) != 0)
        return 1;
    if (ruledOut)
        return 0;
    if (catalogNames(std::nullopt, info.fkSchemaValue, info.fkTableValue, fk, ruledOut) != 0)
        return 1;
    InfForeignKeysQuery query;
    query.prefix = pk.prefix;
    query.pkSchema = pk.schema;
    query.fkSchema = fk.schema;
    // An empty primary table name is treated as not given; passed on, it would add a comparison
    // with an empty name and rule out every row.
    if (info.pkTableValue && !info.pkTableValue->empty())
        query.pkTable = pk.table;
    if (byForeignTable)
        query.fkTable = fk.table;
    query.implicitTransactions = pk.implicitTransactions;
    bool empty = false;
    if (openCatalogQuery(foreignKeysQueryText(query), 13 + kIndexParts, empty) != 0)
        return 1;
    if (empty)
        return 0;
    const std::optional<std::string> database = connection.databaseName();
    // The catalogs are not part of the query result. A side without a catalog of its own takes the
    // other side's, and the current database stands in when neither was given.
    const std::optional<std::string> pkCatalog = info.pkCatalogValue ? info.pkCatalogValue
        : info.fkCatalogValue                                        ? info.fkCatalogValue
                                                                     : database;
    const std::optional<std::string> fkCatalog = info.fkCatalogValue ? info.fkCatalogValue
        : info.pkCatalogValue                                        ? info.pkCatalogValue
                                                                     : database;
    return readCatalogRows([&] {
        BaseCatalogRow& row = info.appendRow();
        // The first argument is the result column, the second the position in the query. They
        // drift apart because the catalogs are filled in locally: result column 5 is read from
        // position 3.
        auto text = [&](std::size_t column, std::size_t position) {
            if (const std::optional<std::string> value = catalogText(position))
                row.values[column] = BaseCatalogValue::ofText(*value);
        };
        if (pkCatalog)
            row.values[0] = BaseCatalogValue::ofText(*pkCatalog);
        text(1, 0);
        text(2, 1);
        text(3, 2);
        if (fkCatalog)
            row.values[4] = BaseCatalogValue::ofText(*fkCatalog);
        text(5, 3);
        text(6, 4);
        text(7, 5);
        // Column number and parts both come from the referenced side (cl1 and i1), so the sequence
        // is the place in the primary key. The parts begin at position 13, hence 12 + part; column
        // 2 with parts 5, 2, 0 gives 2.
        const std::int32_t colno = catalogNumber(12);
        std::int32_t sequence = 0;
        for (int part = 1; part <= kIndexParts; ++part)
            if (std::abs(catalogNumber(static_cast<std::size_t>(12 + part))) == colno)
                sequence = part;
        row.values[8] = BaseCatalogValue::ofNumber(sequence);
        row.values[9] = BaseCatalogValue::ofNumber(SQL_NO_ACTION);
        // Position 7 is the delete rule; 'C' is a cascading delete, and any other letter is
        // reported as no action.
        row.values[10] = BaseCatalogValue::ofNumber(catalogText(7) == "C" ? SQL_CASCADE : SQL_NO_ACTION);
        text(11, 8);
        text(12, 9);
        return 0;
    });
}

// Offers ROWID as the row identifier if the server accepts a statement that selects it. declined
// is set at the start and cleared only after that succeeded, so each early return of 0 leaves the
// request declined without an error.
int InfStatement::querySpecialColumns(BaseSpecialColumnsInfo& info, bool& declined)
{
    declined = true;
    if (info.identifierType != SQL_BEST_ROWID || info.scope > SQL_SCOPE_SESSION || !info.tableValue)
        return 0;
    const InfConnection& connection = infConnection();
    const bool delimited = connection.delimitedIdentifiers();
    const std::optional<std::string> name =
        qualifiedTableName(info.catalogValue, info.schemaValue, *info.tableValue,
                           delimited || (connection.driverFlags() & kInfImplicitTransactions), delimited);
    SQLIClientAPI* server = session();
    // A name that cannot be written or a missing session also only declines; no error is posted
    // for it here.
    if (!name || !server)
        return 0;
    // The probe only asks; whatever it posts is taken back, and nothing before it.
    const ZoErrorList* list = currentErrorList();
    // Remembers how many errors were there before the probe. If there is no list yet the mark is
    // 0, and whatever the probe then adds is removed entirely.
    const std::size_t mark = list ? list->size() : 0;
    const SQLIResult rc = server->prepareStatement(&sqli_, "SELECT ROWID FROM " + *name, 0);
    if (rc >= 0)
        prepared_ = true;
    if (SQLIErrorHandler* handler = server->errorHandler())
        handler->clearAll();
    // Released before the messages are discarded, so that anything the release itself posts is
    // taken back too. The probe's statement is freed whether or not the prepare succeeded.
    releaseServerStatement(false);
    while (currentErrorList() && currentErrorList()->size() > mark)
        discardLastError();
    // Stricter than the test above: a prepare that ended with a positive code is released like a
    // success but still counts as declined.
    if (rc != 0)
        return 0;
    declined = false;
    // The single row describes ROWID as an INTEGER of 10 digits and 4 bytes, without decimals,
    // valid for the session. It is marked as a pseudo column, so an application does not look for
    // it among the table's own columns.
    BaseCatalogRow& row = info.appendRow();
    row.values[0] = BaseCatalogValue::ofNumber(SQL_SCOPE_SESSION);
    row.values[1] = BaseCatalogValue::ofText("rowid");
    row.values[2] = BaseCatalogValue::ofNumber(SQL_INTEGER);
    row.values[3] = BaseCatalogValue::ofText("INTEGER");
    row.values[4] = BaseCatalogValue::ofNumber(10);
    row.values[5] = BaseCatalogValue::ofNumber(4);
    row.values[6] = BaseCatalogValue::ofNumber(0);
    row.values[7] = BaseCatalogValue::ofNumber(SQL_PC_PSEUDO);
    return 0;
}
