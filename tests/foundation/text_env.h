// tests/foundation/text_env.h
//
// The environments the text tables run in: each ANSI code page the driver is tested with, alone
// and in a process whose C locale was switched, which must change nothing.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <ostream>
#include <string>
#include <string_view>

#include "foundation/zotextconv.h"

struct TextEnv {
    const char* codePage;
    const char* locale;  // null: the process keeps the "C" locale
};

inline std::ostream& operator<<(std::ostream& out, const TextEnv& env)
{
    return out << env.codePage << (env.locale ? "/" : "") << (env.locale ? env.locale : "");
}

class TextEnvTest : public ::testing::TestWithParam<TextEnv> {
protected:
    void SetUp() override
    {
        if (GetParam().locale) {
            ASSERT_NE(std::setlocale(LC_ALL, GetParam().locale), nullptr)
                << GetParam().locale << " is not installed (scripts/setup.sh generates it)";
        }
        ASSERT_TRUE(setAnsiCodePageForTesting(GetParam().codePage));
    }
    void TearDown() override
    {
        setAnsiCodePageForTesting(nullptr);
        std::setlocale(LC_ALL, "C");
    }
    // Rows name the code page they hold for; "*" rows hold in every one.
    bool applies(std::string_view codePage) const { return codePage == "*" || codePage == GetParam().codePage; }
};

inline const TextEnv kTextEnvs[] = {
    {"UTF-8", nullptr},       {"windows-1252", nullptr},       {"cp932", nullptr},
    {"UTF-8", "de_DE.UTF-8"}, {"windows-1252", "de_DE.UTF-8"}, {"cp932", "de_DE.UTF-8"},
    {"UTF-8", "tr_TR.UTF-8"}, {"windows-1252", "tr_TR.UTF-8"}, {"cp932", "tr_TR.UTF-8"},
};

inline std::string envName(const ::testing::TestParamInfo<TextEnv>& info)
{
    std::string name =
        std::string(info.param.codePage) + (info.param.locale ? std::string("_") + info.param.locale : "");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}
