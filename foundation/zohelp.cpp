// foundation/zohelp.cpp
//
// The help root, topic URLs and the start of the browser. A path becomes a URL byte by byte:
// letters, digits, "-._~" and "/" stay, everything else is "%XX", so a blank, "#" or "?" in a
// folder name opens that folder and not a fragment or a query. The started xdg-open is reaped by
// a detached thread: waiting here would hold the dialog until the browser quits, and not waiting
// would leave a zombie in the application's process.
#include "foundation/zohelp.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "foundation/zomessages.h"
#include "foundation/zomodule.h"
#include "foundation/zoprofile.h"
#include "resources/tzmessageids.h"

extern char** environ;

namespace {
constexpr std::size_t kHelpRootSize = 261;

std::string percentEncodedPath(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

int spawnDetached(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return EINVAL;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        return rc;
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a thread the child is left to the process; the page opens all the same.
    }
    return 0;
}

std::atomic<ZoSpawner> spawner{nullptr};
}  // namespace

ZoSpawner setHelpSpawner(ZoSpawner replacement) { return spawner.exchange(replacement); }

bool getHelpRoot(const char* driverName, std::string& url)
{
    char buffer[kHelpRootSize] = {};
    getProfileString(driverName, "HelpRootDirectory", "", buffer, sizeof buffer, kOdbcInstIni);
    std::string directory(buffer);
    if (directory.empty())
        return false;
    for (char& c : directory)
        if (c == '\\')
            c = '/';
    if (directory.front() != '/') {
        const std::string module = zoModulePath();
        const std::size_t slash = module.rfind('/');
        directory = (slash == std::string::npos ? std::string("/") : module.substr(0, slash + 1)) + directory;
    }
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    url = "file://" + percentEncodedPath(directory);
    return true;
}

std::string helpTopicUrl(std::string_view root, std::string_view context, std::string_view topic)
{
    std::string url(root);
    url += '/';
    url += percentEncodedPath(context);
    url += '/';
    url += percentEncodedPath(topic);
    url += ".html";
    return url;
}

int ZoHelpSession::showTopic(std::string_view context, std::string_view topic) const
{
    const std::vector<std::string> arguments{"xdg-open", helpTopicUrl(root_, context, topic)};
    const ZoSpawner chosen = spawner.load();
    return chosen ? chosen(arguments) : spawnDetached(arguments);
}

ZoHelpOutcome showHelpTopic(const char* driverName, std::string_view topic, std::string_view context)
{
    ZoHelpOutcome outcome;
    std::string root;
    if (!getHelpRoot(driverName, root)) {
        outcome.result = 1;
        outcome.message = loadMessageText(kMsgNoHelpDirectory);
        outcome.caption = loadMessageText(kMsgHelpTitle);
        return outcome;
    }
    const ZoHelpSession session(root);
    outcome.result = session.showTopic(context, topic) == 0 ? 0 : 2;
    return outcome;
}
