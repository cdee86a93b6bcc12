// setup/testconn.h
//
// The setup's test connection: it connects with the values the sheet shows, without saving them,
// through the driver's own environment and connection objects (never its exported names, which
// the driver manager of the process could answer instead), and tells a message sink the outcome:
// the success text, or one message per diagnostic record.
#pragma once

#include <string>
#include <string_view>

#include "setup/infs.h"

enum class SetupMessageIcon {
    Information,
    Warning,
    Error,
};

// Where the setup's messages go: a UI's message boxes, or a test's list.
class SetupMessageSink {
public:
    virtual ~SetupMessageSink() = default;
    virtual void show(std::string_view text, std::string_view caption, SetupMessageIcon icon) = 0;
};

// "DRIVER={driver};" and "keyword=value;" for every row with a non-empty value (a scrambled one
// in the clear), the failover keywords left out, so the test reaches the primary server only;
// then the password the data source holds, in place of the logon dialog that would ask for it.
// The data-source name is not part of it.
std::string buildTestConnectString(const SetupContext& context);

// Connects with SQL_DRIVER_COMPLETE (no window: nothing prompts) and disconnects: 1 when the
// connection stood, else 0 after every diagnostic reached the sink (none when the user cancelled
// a logon dialog).
int runTestConnect(const SetupContext& context, void* window, SetupMessageSink& sink);

// The Test Connect command once the sheet has read its values: runTestConnect, and on success
// the success message (20173, captioned 20172). 1 when the connection stood.
int testConnect(const SetupContext& context, void* window, SetupMessageSink& sink);

// Marks a test connection in progress, process-wide, for its life: applying the sheet's pages
// then only reads their values and saves nothing.
class TestConnectMark {
public:
    TestConnectMark();
    ~TestConnectMark();
    TestConnectMark(const TestConnectMark&) = delete;
    TestConnectMark& operator=(const TestConnectMark&) = delete;
};
bool testConnectInProgress();
