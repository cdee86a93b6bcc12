// The dialog messages on their way through the socket: typed texts holding blanks, line breaks,
// "%", "=" and UTF-8 come back as they were typed, lists keep their order, and broken lines are
// refused rather than read as something else.
#include <gtest/gtest.h>

#include <string>

#include "foundation/zopromptwire.h"

TEST(PromptWire, EveryTypedTextComesBackAsItWas)
{
    ZoPromptMessage sent{.verb = "ok"};
    sent.add("pwd", "a b\nc%d=e;f").add("uid", "").add("database", "\xC3\xA9t\xC3\xA9 db");
    sent.add("choice", "one").add("choice", "two words").add("key with blank", "x");
    const std::string line = encodePromptMessage(sent);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line,
              "ok pwd=a%20b%0Ac%25d%3De%3Bf uid= database=%C3%A9t%C3%A9%20db choice=one choice=two%20words "
              "key%20with%20blank=x");

    ZoPromptMessage read;
    ASSERT_TRUE(decodePromptMessage(line, read));
    EXPECT_EQ(read.verb, "ok");
    EXPECT_EQ(read.fields, sent.fields);
    EXPECT_EQ(read.values("choice"), (std::vector<std::string>{"one", "two words"}));
    EXPECT_EQ(read.value("uid"), "");
    EXPECT_EQ(read.find("none"), nullptr);
}

TEST(PromptWire, BrokenLinesAreRefused)
{
    for (const char* line : {"", " ok", "ok pwd", "ok pwd=%4", "ok pwd=%G0", "%ZZ"}) {
        ZoPromptMessage read;
        EXPECT_FALSE(decodePromptMessage(line, read)) << line;
    }
    ZoPromptMessage read;
    EXPECT_TRUE(decodePromptMessage("cancel", read));
    EXPECT_TRUE(read.fields.empty());
    EXPECT_TRUE(decodePromptMessage("ok  a=1 ", read)) << "blanks between fields count as one";
    EXPECT_EQ(read.value("a"), "1");
}
