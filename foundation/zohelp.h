// foundation/zohelp.h
//
// Help topics of the driver's HTML help. The help root is the HelpRootDirectory of the driver's
// section of odbcinst.ini, as a "file://" URL; a topic of a context is the page
// <root>/<context>/<topic>.html, opened with the desktop's xdg-open through posix_spawnp and an
// argument vector, so no text of the profile ever reaches a shell. A help request runs three
// steps in this order: a session starts with the root, shows the topic, and is released.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The help root URL of a driver: "file://" and the percent-encoded absolute path of its
// HelpRootDirectory (backslashes turned into slashes; a relative directory counts from the
// driver's own folder). False when the setting is empty.
bool getHelpRoot(const char* driverName, std::string& url);

// The URL of one topic below a help root URL.
std::string helpTopicUrl(std::string_view root, std::string_view context, std::string_view topic);

// Starts a program without waiting for it, argv[0] looked up in PATH: 0, or the errno of the
// failed start. Tests put one in place that records; null restores posix_spawnp. Answers the one
// it replaces.
using ZoSpawner = int (*)(const std::vector<std::string>& arguments);
ZoSpawner setHelpSpawner(ZoSpawner spawner);

// One help request.
class ZoHelpSession {
public:
    explicit ZoHelpSession(std::string rootUrl) : root_(std::move(rootUrl)) {}
    ~ZoHelpSession() = default;  // the release: nothing outlives the request
    // Opens the topic's page: 0, or the errno of the failed start.
    int showTopic(std::string_view context, std::string_view topic) const;

private:
    std::string root_;
};

// What a help request left for the user to read.
struct ZoHelpOutcome {
    int result = 0;  // 0 shown; 1 the driver has no help root; 2 the browser could not be started
    std::u16string message;  // for 1: the text and caption of the message box to show
    std::u16string caption;
};

// Shows a topic of the driver's help.
ZoHelpOutcome showHelpTopic(const char* driverName, std::string_view topic, std::string_view context);
