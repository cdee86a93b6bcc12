// tests/foundation/zomessages_test.cpp
//
// The resource library: its name beside a module, counted loading and unloading of the real
// build-*/lib/tzifcl24R.so, a loaded library read before the built-in catalogue, and the
// built-in texts callers get without a library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/zomessages.h"
#include "resources/tzmessageids.h"
#include "support/builtdriver.h"

namespace {
// Pairs a module's file name with the resource library expected beside it. The tests that follow
// load that library through a module path set for testing and watch three things together: the
// reference count, whether the library is mapped, and which source answers loadMessageText. Count,
// path and message source are shared by the whole process, so a test that changes them has to put
// them back.
struct NameCase {
    const char* module;
    const char* library;
};

// The extension goes together with any version numbers after it, then "R.so" is added.
// "my.sonar.so" shows that the ".so" inside ".sonar" must not be taken for the extension.
constexpr NameCase kNameCases[] = {
    {"tzifcl24.so", "tzifcl24R.so"}, {"tzifcl24.so.6", "tzifcl24R.so"}, {"tzifcl24.so.6.0.19", "tzifcl24R.so"},
    {"tzifcl24", "tzifcl24R.so"},    {"tzifcl24.dll", "tzifcl24R.so"},  {"my.sonar.so", "my.sonarR.so"},
};

TEST(ResourceLibraryName, IsTheModuleBaseNameFollowedByR)
{
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.module);
        EXPECT_EQ(resourceLibraryName(c.module), c.library);
    }
}

// Asks the dynamic loader itself, independently of what the resource code reports.
bool mapped(const std::string& path)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, but that handle
    // counts as a reference. Without the dlclose the question itself would keep the library
    // mapped.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

class ResourceLibrary : public ::testing::Test {
protected:
    // An ASSERT can leave a test with references still held, so the rest are dropped here before
    // the module path is reset.
    void TearDown() override
    {
        while (resourceReferenceCount() > 0)
            freeTaskResources();
        setResourceModulePathForTesting("");
    }
};

TEST_F(ResourceLibrary, StaysLoadedUntilTheLastReferenceIsDropped)
{
    std::string driver = builtDriverPath();
    if (driver.empty())
        GTEST_SKIP() << "no built driver";
    std::string library = std::filesystem::path(driver).replace_filename("tzifcl24R.so");
    setResourceModulePathForTesting(driver);
    EXPECT_FALSE(resourceLibraryLoaded()) << "not loaded before the first reference";

    // Two loads share one library and raise the count to 2, so the first free must leave it mapped
    // and the second must unload it.
    ASSERT_TRUE(loadTaskResources());
    ASSERT_TRUE(loadTaskResources());
    EXPECT_EQ(resourceReferenceCount(), 2);
    freeTaskResources();
    EXPECT_TRUE(resourceLibraryLoaded());
    EXPECT_TRUE(mapped(library));
    // The placeholder has to survive in the stored text, since it marks where the attribute's name
    // goes.
    EXPECT_EQ(loadMessageText(kMsgUnknownConnectAttribute).find(u"%s1") != std::u16string::npos, true);
    EXPECT_EQ(loadMessageText(kMsgDbmsName), u"Informix");
    EXPECT_TRUE(loadMessageText(6002).empty()) << "an id without a text";

    freeTaskResources();
    EXPECT_FALSE(resourceLibraryLoaded());
    EXPECT_FALSE(mapped(library)) << "the last free unloads the library";
}

// A library with texts of its own (tests/resources/fakeresource.cpp) is the first source; without
// one, the catalogue built into the driver answers.
TEST_F(ResourceLibrary, ALoadedLibraryComesBeforeTheBuiltInCatalogue)
{
    const char* build = std::getenv("TZ_BUILD_DIR");
    if (!build)
        GTEST_SKIP() << "TZ_BUILD_DIR is not set";
    // By the naming rule fake.so leads to fakeR.so in the same folder.
    setResourceModulePathForTesting(std::string(build) + "/tests/fakeresources/fake.so");
    EXPECT_EQ(loadMessageText(kMsgDbmsName), u"Informix") << "the built-in text before any reference";
    ASSERT_TRUE(loadTaskResources());
    ASSERT_TRUE(resourceLibraryLoaded());
    EXPECT_EQ(loadMessageText(kMsgDbmsName), u"Informix, from the library");
    // The built-in catalogue has a text for this id, so an empty answer proves that a loaded
    // library is not topped up from it.
    EXPECT_TRUE(loadMessageText(kMsgUnknownConnectAttribute).empty()) << "the loaded library alone answers";
    freeTaskResources();
    EXPECT_EQ(loadMessageText(kMsgDbmsName), u"Informix") << "the built-in text after the unload";
}

TEST_F(ResourceLibrary, MissingLibraryIsNoErrorAndTheBuiltInTextsAnswer)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tz-no-resources";
    std::filesystem::create_directories(dir);
    // The folder exists but has no library for this module name; loading still reports success and
    // counts a reference.
    setResourceModulePathForTesting((dir / "elsewhere.so").string());
    EXPECT_TRUE(loadTaskResources());
    EXPECT_FALSE(resourceLibraryLoaded());
    EXPECT_EQ(loadMessageText(kMsgUnknownConnectAttribute),
              u"The connection string attribute \"%s1\" is not known and was ignored.");
    EXPECT_TRUE(loadMessageText(6002).empty()) << "an id without a text";
    EXPECT_EQ(resourceReferenceCount(), 1) << "counted all the same, so every free matches";
    freeTaskResources();
    EXPECT_EQ(resourceReferenceCount(), 0);
    freeTaskResources();
    EXPECT_EQ(resourceReferenceCount(), 0) << "an unmatched free changes nothing";
}

// Stands in for the message source. Id 1 gives 517 units: 511 letters, the two halves of the pair
// and "tail".
std::u16string longText(std::uint32_t id)
{
    // 511 units, then a surrogate pair that would straddle the limit.
    if (id == 1)
        return std::u16string(511, u'a') + u"\U0001F600" + u"tail";
    return id == 2 ? std::u16string(600, u'b') : std::u16string();
}

TEST(MessageText, IsCutToTheLimitWithoutSplittingASurrogatePair)
{
    // The source is global, hence the reset to null at the end. Text 1 stops at 511 units because
    // the 512th would be half a pair; text 2 has no pairs and is cut to exactly the limit.
    setMessageSource(&longText);
    EXPECT_EQ(loadMessageText(1), std::u16string(511, u'a'));
    EXPECT_EQ(loadMessageText(2).size(), kMessageTextLimit);
    setMessageSource(nullptr);
}
}  // namespace
