// Random SQL-like text through escape translation and analysis: each input byte below the
// fragment count stands for a piece of SQL (keywords, clause openers, quotes, comments, joins),
// any other byte for itself; the first byte chooses the server (outer joins rewritten or not),
// the SQLNativeSql or prepare form of {?=call}, and the analysis options. Every translation
// must end, stay within its buffers, and leave analysis results that point at what they name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/zoerror.h"
#include "framework/baseenv.h"
#include "framework/basesql.h"
#include "informix/infconn.h"

namespace {
constexpr const char* kFragments[] = {
    "SELECT ",
    " FROM ",
    " WHERE ",
    "{",
    "}",
    "fn ",
    "oj ",
    "'",
    "?",
    "--",
    "/*",
    "*/",
    "\n",
    "(",
    ")",
    ",",
    " LEFT OUTER JOIN ",
    " RIGHT OUTER JOIN ",
    " FULL OUTER JOIN ",
    " ON ",
    "ORDER BY ",
    "GROUP BY ",
    "CONCAT",
    "FLOOR",
    "TIMESTAMPADD(SQL_TSI_DAY,",
    "TIMESTAMPDIFF(SQL_TSI_MONTH,",
    "interval ",
    "d ",
    "ts ",
    "'2009-03-01'",
    "'10:11:12'",
    "call ",
    "?=",
    "a",
    "b.x",
    " = ",
    " DESC",
    "1",
    " UNION ",
    " FOR UPDATE",
    " WHERE CURRENT OF ",
    "\"",
    "`",
    "{+",
    "ESCAPE ",
    "LOCATE",
    "DATABASE()",
    " second(3,2)",
    " day to second",
    "'1.5'",
    "l 0",
    "WITH w AS (",
    "CASE WHEN ",
    " END",
    "t",
    " ",
    "LTRIM",
    "DAYOFWEEK",
    "CALL",
    "b ",
};
constexpr std::size_t kFragmentCount = sizeof kFragments / sizeof kFragments[0];

class FuzzConnection : public InfConnection {
public:
    FuzzConnection(BaseEnv& environment, bool old) : InfConnection(environment)
    {
        setServerVersion(old ? SQLIServerVersion(9, 14) : SQLIServerVersion(14, 10));
        databaseName_ = "it's";
        buildEscapeClasses();
    }
};

BaseEnv& environment()
{
    static BaseEnv env(installedDriver());
    return env;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static FuzzConnection oldServer(environment(), true), newServer(environment(), false);
    const std::uint8_t choice = data[0];
    std::string text;
    for (std::size_t i = 1; i < size; ++i)
        text +=
            data[i] < kFragmentCount ? std::string(kFragments[data[i]]) : std::string(1, static_cast<char>(data[i]));

    ZoErrorList list;
    ZoErrorListScope scope(&list);
    BaseSqlString sql;
    if (sql.assign(text))
        return 0;
    FuzzConnection& connection = (choice & 1) ? oldServer : newServer;
    std::size_t markers = 0;
    bool returnFlag = false;
    int callKind = 0;
    if (connection.translateEscapes(sql, choice & 2, &markers, &returnFlag, &callKind) == 0 && markers > sql.length())
        std::abort();
    std::uint32_t options = (choice >> 2) & 3;
    if (choice & 0x10)
        options |= BaseSqlAnalysis::OrderByOrdinals;
    std::uint16_t hidden = 0;
    if (sql.analyzeStatement(options, &hidden) != 0)
        return 0;
    for (std::size_t offset : sql.markerOffsets())
        if (offset >= sql.length() || sql.view()[offset] != '?')
            std::abort();
    if (sql.currentOfOffset && sql.currentOfOffset + sql.currentOfLength > sql.length())
        std::abort();
    if (!sql.cursorName().empty() && sql.cursorName().offset + sql.cursorName().length > sql.length())
        std::abort();
    return 0;
}
