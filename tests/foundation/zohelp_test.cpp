// Help topics: the URL a driver's HelpRootDirectory gives and the argument vector handed to the
// spawner, read through the real installer from scratch odbcinst.ini files; the texts a driver
// without help shows; a browser that cannot be started.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "foundation/zohelp.h"
#include "foundation/zomessages.h"
#include "foundation/zomodule.h"
#include "resources/tzmessageids.h"
#include "support/scratch_profile.h"

namespace {
// Showing a topic ends in a call to the installed spawner, and with recordSpawn in that place the
// argument vectors collect here instead of a browser starting. Nothing clears the vector or
// spawnResult: each test body runs through runInChild in a process of its own, so the exact sizes
// expected below count the calls of that one body. A body must install the spawner before it calls
// showHelpTopic.
std::vector<std::vector<std::string>> spawned;
// What recordSpawn hands back: 0 for a started program, otherwise an errno value.
int spawnResult = 0;

int recordSpawn(const std::vector<std::string>& arguments)
{
    spawned.push_back(arguments);
    return spawnResult;
}

// Cuts the module path before its last slash, so "/a/b/t" gives "/a/b". A relative help root is
// expected to resolve against this folder.
std::string driverFolder()
{
    const std::string module = zoModulePath();
    return module.substr(0, module.rfind('/'));
}
}  // namespace

TEST(Help, TheTopicOpensWithXdgOpenAtTheEncodedPathOfTheHelpRoot)
{
    // Backslashes become slashes and a trailing separator is not doubled. Other special bytes are
    // percent-encoded one by one, since a bare # or ? would end the path part of the URL; the two
    // UTF-8 bytes C3 A9 become %C3%A9.
    const struct {
        const char* directory;
        std::string url;
    } cases[] = {
        {"/usr/share/doc/tz", "file:///usr/share/doc/tz/ODBC/informixwplogon.html"},
        {"\\opt\\tz\\help\\", "file:///opt/tz/help/ODBC/informixwplogon.html"},
        {"/opt/my help/#1?x=a&b", "file:///opt/my%20help/%231%3Fx%3Da%26b/ODBC/informixwplogon.html"},
        {"/opt/\xC3\xA9t\xC3\xA9", "file:///opt/%C3%A9t%C3%A9/ODBC/informixwplogon.html"},
        {"help", "file://" + driverFolder() + "/help/ODBC/informixwplogon.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        const std::string inst =
            std::string("[Norvane Informix]\nDriver=/x/tzifcl24.so\nHelpRootDirectory=") + c.directory + "\n";
        EXPECT_EQ(runInChild([&] {
                      ScratchProfile scratch("", "", inst.c_str());
                      setHelpSpawner(recordSpawn);
                      const ZoHelpOutcome outcome = showHelpTopic("Norvane Informix", "informixwplogon", "ODBC");
                      EXPECT_EQ(outcome.result, 0);
                      EXPECT_TRUE(outcome.message.empty());
                      // ASSERT rather than EXPECT, because the next line indexes the first
                      // element.
                      ASSERT_EQ(spawned.size(), 1u);
                      EXPECT_EQ(spawned[0], (std::vector<std::string>{"xdg-open", c.url}));
                  }),
                  0);
    }
}

TEST(Help, ADriverWithoutAHelpRootShowsWhyAndStartsNothing)
{
    EXPECT_EQ(runInChild([] {
                  ScratchProfile scratch("", "", "[Norvane Informix]\nDriver=/x/tzifcl24.so\n");
                  setHelpSpawner(recordSpawn);
                  // The first driver has a section without the key, the second has no section;
                  // both must end in the same message.
                  for (const char* driver : {"Norvane Informix", "No Such Driver"}) {
                      const ZoHelpOutcome outcome = showHelpTopic(driver, "infwpgeneral", "ODBC");
                      EXPECT_EQ(outcome.result, 1) << driver;
                      EXPECT_EQ(outcome.message, loadMessageText(kMsgNoHelpDirectory));
                      EXPECT_EQ(outcome.caption, loadMessageText(kMsgHelpTitle));
                      // Without this check the comparison above would also hold if both texts were
                      // empty.
                      EXPECT_FALSE(outcome.message.empty());
                  }
                  EXPECT_TRUE(spawned.empty());
              }),
              0);
}

TEST(Help, ABrowserThatCannotStartIsReported)
{
    EXPECT_EQ(runInChild([] {
                  ScratchProfile scratch("", "", "[D]\nHelpRootDirectory=/h\n");
                  setHelpSpawner(recordSpawn);
                  // Result 2 tells a failed start from result 1, where no help root is known; the
                  // single recorded call shows the start was attempted.
                  spawnResult = ENOENT;
                  EXPECT_EQ(showHelpTopic("D", "infwpfail", "ODBC").result, 2);
                  EXPECT_EQ(spawned.size(), 1u);
              }),
              0);
}
