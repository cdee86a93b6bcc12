// The application code page: connection-string entries, then the profile's keys in their order,
// read through the ODBC installer library from scratch odbc.ini and odbcinst.ini files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "foundation/ucnvapp.h"
#include "foundation/ucnvmib.h"
#include "foundation/zotextconv.h"

namespace fs = std::filesystem;

TEST(FindAppCodePage, ConnectionStringEntries)
{
    struct Case {
        const char16_t* text;
        std::int32_t mib;
        const char16_t* dataSource;
    };
    const Case cases[] = {
        {u"DSN=Sales;IACP=106", 106, u"Sales"},
        {u"DSN=Sales;AppCodePage=1252", 2252, u"Sales"},
        {u" iacp = 2024 ;DSN=x", 2024, u""},  // the walk ends at the code page
        {u"ACP=1252;IACP=4", 4, u""},
        {u"IANAAppCodePage=4;ACP=1252", 4, u""},
        {u"ACP=932;acp=1252", 2252, u""},  // a later entry replaces an earlier one
        {u"ACP=1252;IACP=;", kNoCodePage, u""},  // an empty IACP leaves none
        {u"ACP=1250", kNoCodePage, u""},  // not a known AppCodePage value
        {u"IACP=106x;", 106, u""},
        {u"IACP=99999999999", kNoCodePage, u""},
        {u"UID=u;DSN=a;DSN=b", kNoCodePage, u"a"},
        {u"PWD={p;IACP=5};DSN=x", kNoCodePage, u"x"},  // braces protect the password
        {u"DSN={my;dsn}};x} ; ACP=0", kMibAscii, u"my;dsn};x"},
        {u"ODBC;IACPX=5;XIACP=6;DSN", kNoCodePage, u""},
        {u"", kNoCodePage, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        std::u16string source = u"unchanged";
        EXPECT_EQ(findAppCodePage(c.text, source), c.mib);
        EXPECT_EQ(source, c.dataSource);
    }
    EXPECT_EQ(parseCodePageValue(u" = -1;"), -1);
    EXPECT_EQ(parseCodePageValue(u"106"), kNoCodePage);
}

namespace {
struct Check {
    const char* connection;
    std::int32_t mib;
};

struct Layout {
    const char* what;
    const char* user;  // the user's odbc.ini
    const char* system;  // the system odbc.ini
    const char* inst;  // odbcinst.ini
    const char* ansi;  // a forced ANSI code page, or null
    std::vector<Check> checks;
};

// The installer library keeps what it has read for some seconds, so each layout is read by a
// fresh child process, pointed at its own scratch files. Answers the number of mismatches.
int mismatchesInChild(const Layout& layout)
{
    pid_t child = ::fork();
    if (child == 0) {
        fs::path dir = fs::temp_directory_path() / ("tzcp-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "user.ini") << layout.user;
        std::ofstream(dir / "odbc.ini") << layout.system;
        std::ofstream(dir / "odbcinst.ini") << layout.inst;
        ::setenv("ODBCSYSINI", dir.c_str(), 1);
        ::setenv("ODBCINI", (dir / "user.ini").c_str(), 1);
        setAnsiCodePageForTesting(layout.ansi);
        int mismatches = 0;
        for (const Check& check : layout.checks) {
            std::string source;
            std::int32_t mib = connectionCodePage(check.connection, source);
            if (mib != check.mib) {
                std::fprintf(stderr, "%s: \"%s\" gives %d, not %d\n", layout.what, check.connection, mib, check.mib);
                ++mismatches;
            }
        }
        if (profileIntInst("ODBC", "Missing", kProfileAbsent) != kProfileAbsent)
            ++mismatches;
        fs::remove_all(dir);
        ::_exit(mismatches);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}
}  // namespace

TEST(ApplicationCodePage, ProfileKeysInTheirOrder)
{
    const char* dsns = "[Sales]\nDriver=x\nIANAAppCodePage=2024\nAppCodePage=1252\n"
                       "[Legacy]\nDriver=x\nAppCodePage=1252\n"
                       "[Minus]\nDriver=x\nIANAAppCodePage=-1\nAppCodePage=-1\n";
    const Layout layouts[] = {
        {"data source first",
         dsns,
         "[ODBC]\nIANAAppCodePage=114\n",
         "",
         nullptr,
         {{"DSN=Sales", 2024}, {"DSN=Sales;IACP=4", 4}, {"DSN=Legacy", 2252}, {"DSN=Minus", 114}, {"UID=x", 114}}},
        {"odbcinst.ini after odbc.ini",
         dsns,
         "[ODBC]\nIANAAppCodePage=-1\n",
         "[ODBC]\nAppCodePage=1252\n",
         nullptr,
         {{"DSN=Minus", 2252}, {"DSN=Nowhere", 2252}, {"DSN=Sales", 2024}}},
        {"the ANSI code page last", "", "", "", nullptr, {{"DSN=Nowhere", kMibUtf8}, {"", kMibUtf8}}},
        {"a forced ANSI code page", "", "", "", "windows-1252", {{"DSN=Nowhere", kMibWindows1252}}},
        {"an empty IANAAppCodePage is MIB 0", "", "", "[ODBC]\nIANAAppCodePage=\n", nullptr, {{"DSN=Nowhere", 0}}},
    };
    for (const Layout& layout : layouts)
        EXPECT_EQ(mismatchesInChild(layout), 0) << layout.what;
    setAnsiCodePageForTesting("cp932");
    EXPECT_EQ(ansiCodePageMib(), 17);
    setAnsiCodePageForTesting(nullptr);
}
