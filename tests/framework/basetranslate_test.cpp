// tests/framework/basetranslate_test.cpp
//
// The translation library against the test translators (tests/translators): data translated in
// place both ways, switching translation off, libraries that do not load (missing, one entry
// point) and translations that fail (a changed length, a message, a failure without one).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
std::string translator(const char* name)
{
    const char* build = std::getenv("TZ_BUILD_DIR");
    return std::string(build ? build : ".") + "/tests/translators/" + name + ".so";
}

struct Translating {
    BaseEnv environment{fakeDriver()};
    FakeConnection connection{environment};
    DiagnosticsCapture diagnostics;

    // The text after a translation to the data source, or "" when it failed.
    std::string toDataSource(std::string text)
    {
        const int rc = connection.translateToDataSource(SQL_CHAR, text.data(), static_cast<SQLINTEGER>(text.size()));
        return rc == 0 ? text : "";
    }
};
}  // namespace

TEST(Translation, BothWaysInPlaceUntilSwitchedOff)
{
    Translating t;
    EXPECT_EQ(t.toDataSource("select abc"), "select abc") << "no library: nothing changes";
    const std::string upper = translator("upper");
    ASSERT_EQ(t.connection.loadTranslationDll(upper), 0) << t.diagnostics.lastText();
    EXPECT_TRUE(t.connection.translates());
    EXPECT_EQ(t.connection.attributes().translateLibrary, upper);
    EXPECT_EQ(t.toDataSource("select abc"), "SELECT ABC");
    char fetched[] = "row1";
    EXPECT_EQ(t.connection.translateToDriver(SQL_VARCHAR, fetched, 4), 0);
    EXPECT_STREQ(fetched, "ROW1");
    EXPECT_EQ(t.connection.loadTranslationDll(""), 0);
    EXPECT_FALSE(t.connection.translates());
    EXPECT_TRUE(t.connection.attributes().translateLibrary.empty());
    EXPECT_EQ(t.toDataSource("abc"), "abc");
    EXPECT_TRUE(t.diagnostics.messageIds().empty());
}

TEST(Translation, ALibraryThatDoesNotLoadLeavesNoneLoaded)
{
    const struct {
        std::string name;
        const char* reason;  // a part of the loader's words
    } kCases[] = {
        {translator("none"), "cannot open shared object file"},
        {translator("half"), "SQLDataSourceToDriver"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Translating t;
        ASSERT_EQ(t.connection.loadTranslationDll(translator("upper")), 0);
        EXPECT_EQ(t.connection.loadTranslationDll(c.name), 1);
        ASSERT_EQ(t.diagnostics.messageIds(), std::vector<std::uint32_t>{kMsgTranslationLibraryNotLoaded});
        EXPECT_EQ(t.diagnostics.list().at(0)->effectiveSqlState(), "IM009");
        const std::string text = t.diagnostics.lastText();
        EXPECT_NE(text.find(c.name), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_FALSE(t.connection.translates()) << "the library before it is gone too";
        EXPECT_EQ(t.toDataSource("abc"), "abc");
    }
}

TEST(Translation, ATranslationThatFailsFailsTheOperation)
{
    const struct {
        SQLUINTEGER option;
        std::uint32_t message;
        std::string text;
    } kCases[] = {
        {1, kMsgTranslationChangedLength, "The translation library changed the length of the data."},
        // The reported length is past the buffer and the text has no end: 511 bytes are read.
        {2, kMsgTranslationReported, "The translation library reported: " + std::string(511, 'm')},
        {3, kMsgTranslationReported, "The translation library reported: "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.option);
        Translating t;
        ASSERT_EQ(t.connection.loadTranslationDll(translator("upper")), 0);
        ASSERT_EQ(t.connection.setConnectionOption(SQL_ATTR_TRANSLATE_OPTION,
                                                   reinterpret_cast<SQLPOINTER>(SQLULEN{c.option}), 0),
                  0);
        EXPECT_EQ(t.toDataSource("abc"), "");
        ASSERT_EQ(t.diagnostics.messageIds(), std::vector<std::uint32_t>{c.message});
        EXPECT_EQ(t.diagnostics.list().at(0)->effectiveSqlState(), "HY000");
        EXPECT_EQ(t.diagnostics.lastText(), c.text);
    }
}
