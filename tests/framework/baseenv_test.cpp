// tests/framework/baseenv_test.cpp
//
// The environment: the ODBC version an application declares, the attributes it accepts without
// effect, SQLEndTran over its connections, its diagnostics, and the resource library that the
// first environment takes and the last one releases.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/zomessages.h"
#include "resources/tzmessageids.h"
#include "support/builtdriver.h"
#include "support/fakes.h"

namespace {
// Answers for two ids only, each a kind plus 149. Any other id gets an empty text, so an
// unexpected message shows up in firstMessage as a prefix with nothing behind it.
std::u16string catalogue(std::uint32_t id)
{
    return id == kKindNotImplemented + 149 ? u"Not built." : id == kKindGeneralError + 149 ? u"Failed." : u"";
}

class Environment : public ::testing::Test {
protected:
    // The source is set through a free function and not on the environment, so without the reset
    // in TearDown it would stay in place for the tests that follow.
    void SetUp() override { setMessageSource(&catalogue); }
    void TearDown() override { setMessageSource(nullptr); }

    SQLINTEGER attribute(SQLINTEGER id, SQLRETURN expect = SQL_SUCCESS)
    {
        // No attribute read here answers -1, so a call that reports success but writes nothing
        // still fails the caller's comparison.
        SQLINTEGER value = -1;
        EXPECT_EQ(environment.getEnvAttr(id, &value, 0, nullptr), expect) << "attribute " << id;
        return value;
    }
    void set(SQLINTEGER id, SQLLEN value)
    {
        // ODBC passes integer attributes in the pointer argument itself. SQLLEN has the width of a
        // pointer, so the cast loses nothing.
        EXPECT_EQ(environment.setEnvAttr(id, reinterpret_cast<SQLPOINTER>(value), 0), SQL_SUCCESS) << id;
    }
    // Reads record 1 through the diagnostic target of the environment handle. It fills state as a
    // side effect and gives "none" when the list is empty.
    std::string firstMessage(SQLCHAR state[6])
    {
        SQLCHAR text[128] = "";
        BaseDiagTarget target = diagTarget(SQL_HANDLE_ENV, &environment);
        BaseDiagReadGuard guard(target);
        if (getDiagRec(*target.list, 1, state, nullptr, text, sizeof text, nullptr) == SQL_NO_DATA)
            return "none";
        return reinterpret_cast<char*>(text);
    }

    BaseEnv environment{fakeDriver()};
};

TEST_F(Environment, OdbcVersionFollowsTheLastSetting)
{
    EXPECT_EQ(attribute(SQL_ATTR_ODBC_VERSION), SQL_OV_ODBC3) << "ODBC 3 by default";
    set(SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC2);
    EXPECT_EQ(attribute(SQL_ATTR_ODBC_VERSION), SQL_OV_ODBC2);
    EXPECT_TRUE(environment.isOdbc2());
    set(SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3);
    EXPECT_FALSE(environment.isOdbc2());
    set(SQL_ATTR_ODBC_VERSION, 380);
    EXPECT_EQ(attribute(SQL_ATTR_ODBC_VERSION), SQL_OV_ODBC3) << "ODBC 3.8 applications get ODBC 3";
}

TEST_F(Environment, OtherAttributesAreAcceptedWithoutEffect)
{
    set(SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC2);
    set(SQL_ATTR_CONNECTION_POOLING, SQL_CP_ONE_PER_DRIVER);
    set(SQL_ATTR_CP_MATCH, SQL_CP_RELAXED_MATCH);
    set(65002, 1);
    // The version set first must still read back after the three other settings.
    EXPECT_EQ(attribute(SQL_ATTR_ODBC_VERSION), SQL_OV_ODBC2);
    EXPECT_EQ(attribute(SQL_ATTR_OUTPUT_NTS), 1);
    EXPECT_EQ(attribute(1065), 1);
}

TEST_F(Environment, AttributesWithoutAnAnswerAreReportedOnTheEnvironmentUntilItsNextCall)
{
    attribute(SQL_ATTR_CONNECTION_POOLING, SQL_ERROR);
    SQLCHAR state[6] = "";
    EXPECT_EQ(firstMessage(state), "[Norvane][ODBC ]Not built.");
    EXPECT_STREQ(reinterpret_cast<char*>(state), "HYC00");
    // A successful call is enough to drop the record that the failed one left.
    attribute(SQL_ATTR_OUTPUT_NTS);
    EXPECT_EQ(firstMessage(state), "none");
    // An attribute ODBC does not define, as against one it defines that is not offered.
    for (SQLINTEGER id : {SQLINTEGER{4711}, SQLINTEGER{SQL_ATTR_CONNECTION_TIMEOUT}}) {
        attribute(id, SQL_ERROR);
        firstMessage(state);
        EXPECT_STREQ(reinterpret_cast<char*>(state), "HY092") << id;
    }
    attribute(SQL_ATTR_CP_MATCH, SQL_ERROR);
    firstMessage(state);
    EXPECT_STREQ(reinterpret_cast<char*>(state), "HYC00");
}

TEST_F(Environment, EndTranEndsEveryConnectionAndFailsWhenOneFailed)
{
    EXPECT_EQ(environment.endTran(SQL_COMMIT), SQL_SUCCESS) << "no connections";
    // Constructing a connection with the environment is what enters it in the count. As locals,
    // the three go before the fixture's environment does.
    FakeConnection first(environment), second(environment), third(environment);
    second.endFails = true;
    EXPECT_EQ(environment.connectionCount(), 3u);
    EXPECT_EQ(environment.endTran(SQL_ROLLBACK), SQL_ERROR);
    // The failing connection is the middle one, so a loop that stopped at the first failure would
    // give 2.
    EXPECT_EQ(first.endCalls + second.endCalls + third.endCalls, 3);
    SQLCHAR state[6] = "";
    EXPECT_EQ(firstMessage(state), "[Norvane][ODBC ]Failed.") << "the failure is the environment's";
}

// A plain TEST, because the fixture's own environment would hold the library and the count could
// not fall to 0.
TEST(EnvironmentResources, FirstEnvironmentTakesTheLibraryAndTheLastReleasesIt)
{
    std::string driver = builtDriverPath();
    if (driver.empty())
        GTEST_SKIP() << "no built driver";
    // The path has to be set before the first environment is made, since making it loads the
    // library.
    setResourceModulePathForTesting(driver);
    auto first = makeOrReport<BaseEnv>(fakeDriver());
    EXPECT_TRUE(resourceLibraryLoaded());
    EXPECT_EQ(loadMessageText(kMsgDbmsName), u"Informix");
    auto second = makeOrReport<BaseEnv>(fakeDriver());
    // The older environment goes first, which shows that the count decides and not the environment
    // that did the loading.
    first.reset();
    EXPECT_TRUE(resourceLibraryLoaded()) << "an environment still exists";
    second.reset();
    EXPECT_FALSE(resourceLibraryLoaded());
    EXPECT_EQ(resourceReferenceCount(), 0);
    setResourceModulePathForTesting("");
}
}  // namespace
