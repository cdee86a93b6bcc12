// tests/informix/infconn_texts_test.cpp
//
// The Informix connection's display texts come from the resource library. SQL_DBMS_NAME answers
// text kMsgDbmsName, and applications choose their SQL dialect by it, so it must read "Informix".
#include <gtest/gtest.h>

#include "foundation/zomessages.h"
#include "framework/baseenv.h"
#include "informix/infconn.h"
#include "resources/tzmessageids.h"
#include "support/builtdriver.h"

namespace {
TEST(InformixDisplayTexts, NameTheServerAndTheDriver)
{
    std::string driver = builtDriverPath();
    if (driver.empty())
        GTEST_SKIP() << "no built driver";
    setResourceModulePathForTesting(driver);
    {
        BaseEnv environment(installedDriver());
        InfConnection connection(environment);
        EXPECT_EQ(connection.loadDriverString(kMsgDbmsName), "Informix");
        EXPECT_EQ(connection.loadDriverString(kMsgDriverDisplayName), "Informix");
        EXPECT_EQ(connection.loadDriverString(kMsgCatalogTerm), "Database");
        EXPECT_EQ(connection.loadDriverString(kMsgTypeDatetimeYearToFraction), "DATETIME YEAR TO FRACTION(5)");
        EXPECT_EQ(connection.loadDriverString(20170), "") << "an id without a text";
    }
    setResourceModulePathForTesting("");
}
}  // namespace
