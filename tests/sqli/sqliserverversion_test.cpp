// The server version read from login banners and compared as numbers, and the pairs of an XA
// open string with keys taken only at the start of a pair.
#include <gtest/gtest.h>

#include <string>

#include "sqli/SQLIOpenString.h"
#include "sqli/SQLIServerVersion.h"

namespace {
// One login banner and what must be read from it. An unreadable one expects 0 for both numbers.
// v92 and v94 mean "at least 9.20" and "at least 9.40", while v951 means exactly 9.51 and is
// therefore false for 10.00 and later.
struct BannerCase {
    const char* banner;
    bool known;
    int major, minor;
    bool v92, v94, v951;
};
// A readable version follows "Server Version" and at least one blank: a major number, a point and
// exactly two minor digits, then the end or further text such as ".TC1". So 9.4 and 9.401 are both
// refused, and several blanks are accepted.
constexpr BannerCase kBanners[] = {
    {"SQLI Test Server Version 9.40.TC1", true, 9, 40, true, true, false},
    {"SQLI Test Server Version 9.51.UC1", true, 9, 51, true, true, true},
    {"Server Version 9.21.UC4", true, 9, 21, true, false, false},
    {"Server Version 9.14", true, 9, 14, false, false, false},
    {"Server Version 10.00.FC1", true, 10, 0, true, true, false},
    {"Server Version 11.70.FC2", true, 11, 70, true, true, false},
    {"Server Version 14.10.FC1", true, 14, 10, true, true, false},
    {"Server Version   12.10", true, 12, 10, true, true, false},
    {"Server Version 7.31.UD1", true, 7, 31, false, false, false},
    // Unreadable versions satisfy no rule.
    {"SQLI Test Server 9.40", false, 0, 0, false, false, false},
    {"Server Version", false, 0, 0, false, false, false},
    {"Server Version9.40", false, 0, 0, false, false, false},
    {"Server Version 9.4", false, 0, 0, false, false, false},
    {"Server Version 9.401", false, 0, 0, false, false, false},
    {"Server Version 9-40", false, 0, 0, false, false, false},
    {"Server Version 1234.10", false, 0, 0, false, false, false},
    {"Server Version .40", false, 0, 0, false, false, false},
    {"", false, 0, 0, false, false, false},
};
}  // namespace

TEST(SQLIServerVersion, BannersReadAsNumbers)
{
    for (const BannerCase& c : kBanners) {
        SCOPED_TRACE(c.banner);
        const SQLIServerVersion v = SQLIServerVersion::fromBanner(c.banner);
        EXPECT_EQ(v.known(), c.known);
        EXPECT_EQ(v.majorVersion(), c.major);
        EXPECT_EQ(v.minorVersion(), c.minor);
        EXPECT_EQ(v.atLeast(9, 20), c.v92);
        EXPECT_EQ(v.atLeast(9, 40), c.v94);
        EXPECT_EQ(v.is(9, 51), c.v951);
    }
}

// Whether the banner names a version decides between the driver's 9.00 and its refusal of an
// unreadable one; the text from the version on is what the driver reports as the DBMS version.
TEST(SQLIServerVersion, TheNamedVersionAndItsText)
{
    // Being named and being readable are separate: "Server Version 9.4" is named but has no text,
    // because its number cannot be read. Otherwise the text starts at the first digit and keeps
    // everything behind it.
    const struct {
        const char* banner;
        bool named;
        const char* text;
    } cases[] = {
        {"SQLI Test Server Version 9.40.TC1", true, "9.40.TC1"},
        {"Server Version   14.10.FC1 and more", true, "14.10.FC1 and more"},
        {"Server Version 9.4", true, ""},
        {"Server Version9.40", true, ""},
        {"Dynamic Version 9.40.UC1", false, ""},
        {"Dynamic Server 9.40", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.banner);
        const SQLIServerVersion v = SQLIServerVersion::fromBanner(c.banner);
        EXPECT_EQ(v.named(), c.named);
        EXPECT_EQ(v.text(), c.text);
    }
    // The text is built from the numbers when none is given, with the minor version in two digits:
    // 9 and 0 become "9.00".
    EXPECT_EQ(SQLIServerVersion(9, 0).text(), "9.00");
    EXPECT_EQ(SQLIServerVersion(14, 10).text(), "14.10");
    // A text of 300 characters is cut to kTextLimit, not refused.
    EXPECT_EQ(SQLIServerVersion(9, 40, std::string(300, '9')).text().size(), SQLIServerVersion::kTextLimit);
}

TEST(SQLIServerVersion, LaterMajorVersionsAreLater)
{
    // 14.10 has the smaller minor number but the larger major one, so comparing minors without
    // looking at the majors first would put it before 9.51.
    const SQLIServerVersion v1410(14, 10), v951(9, 51);
    EXPECT_TRUE(v1410.atLeast(9, 51));
    EXPECT_FALSE(v951.atLeast(14, 10));
    EXPECT_TRUE(v1410.atLeast(14, 10));
    EXPECT_FALSE(v1410.atLeast(14, 11));
    // An unknown version satisfies no minimum, not even 0.0, although both its numbers read as 0.
    EXPECT_FALSE(SQLIServerVersion().atLeast(0, 0));
}

namespace {
// The strings distinguish a key that is absent (null) from one given without a value: "PASSWD="
// expects "". When `ok` is false the other members are not compared.
struct OpenCase {
    const char* text;
    bool ok;
    const char* database;  // null: not named
    const char* host;
    const char* password;
    const char* locale;
};
// A value ends at ";" or at its first blank, so "DB=a b" gives "a". Keys are case-sensitive and
// must start the pair: " DB=d" and "db=d" parse successfully but name nothing. Empty pairs and
// unknown keys are skipped.
constexpr OpenCase kOpenStrings[] = {
    {"DB=stores;RM=ol_srv;USER=u;PASSWD=p;HOST=h;PORT=9088;DBLOCALE=en_US.819 ", true, "stores", "h", "p", "en_US.819"},
    {"DB=stores", true, "stores", nullptr, nullptr, nullptr},
    // A key inside another pair's value is part of that value, up to the pair's first blank.
    {"DB=xHOST=evil;HOST=good", true, "xHOST=evil", "good", nullptr, nullptr},
    {"DB=a b;HOST=h", true, "a", "h", nullptr, nullptr},
    {"PASSWD=;HOST=h", true, nullptr, "h", "", nullptr},
    {"DBLOCALE=de_DE.819;DB=d", true, "d", nullptr, nullptr, "de_DE.819"},
    {"OTHER=1;;DB=d;", true, "d", nullptr, nullptr, nullptr},
    {"", true, nullptr, nullptr, nullptr, nullptr},
    {" DB=d", true, nullptr, nullptr, nullptr, nullptr},
    {"db=d", true, nullptr, nullptr, nullptr, nullptr},
    // A key named twice: a value carried a ";".
    {"DB=d;PASSWD=p;HOST=evil;HOST=h", false, nullptr, nullptr, nullptr, nullptr},
};

void expectValue(const std::optional<std::string_view>& got, const char* want)
{
    if (!want) {
        EXPECT_FALSE(got.has_value());
        return;
    }
    // Fatal, so that the line below never dereferences an empty optional.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, want);
}
}  // namespace

TEST(SQLIOpenString, KeysOnlyAtTheStartOfAPair)
{
    for (const OpenCase& c : kOpenStrings) {
        SCOPED_TRACE(c.text);
        SQLIOpenString values;
        ASSERT_EQ(values.parse(c.text), c.ok);
        // After a refused parse there are no values to rely on, so only the result is checked.
        if (!c.ok)
            continue;
        expectValue(values.database, c.database);
        expectValue(values.host, c.host);
        expectValue(values.password, c.password);
        expectValue(values.locale, c.locale);
    }
}

TEST(SQLIOpenString, AllSevenKeysAndTheEndAtNul)
{
    constexpr char kText[] = "DB=d;RM=r;USER=u;PASSWD=p;HOST=h;PORT=1\0;DBLOCALE=x";
    // The length is passed explicitly because the string has a NUL inside; built from the pointer
    // alone it would end there. The -1 drops only the literal's own terminator.
    const std::string text(kText, sizeof kText - 1);
    SQLIOpenString values;
    ASSERT_TRUE(values.parse(text));
    expectValue(values.database, "d");
    expectValue(values.server, "r");
    expectValue(values.user, "u");
    expectValue(values.password, "p");
    expectValue(values.host, "h");
    expectValue(values.port, "1");
    // DBLOCALE stands behind the NUL, so it must count as not named although its pair is well
    // formed.
    expectValue(values.locale, nullptr);
}
