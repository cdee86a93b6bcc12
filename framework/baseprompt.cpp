// framework/baseprompt.cpp
//
// Starting the dialog program and the socket it is spoken to over. The program gets one end of
// a socket pair as its standard input and output; the driver sends with MSG_NOSIGNAL, so a
// program that died is a failed send and never a SIGPIPE in the application. Closing the driver's
// end ends the program, which the driver then reaps: the dialog is modal, its program is brief.
#include "framework/baseprompt.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "foundation/zomodule.h"

extern char** environ;

namespace {
constexpr char kProgramName[] = "tzifcl24ui";

std::atomic<BasePromptUiFactory> factory{nullptr};

class ProgramUi final : public BasePromptUi {
public:
    ProgramUi(int socket, pid_t pid) : socket_(socket), pid_(pid) {}
    ~ProgramUi() override
    {
        ::close(socket_);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ProgramUi(const ProgramUi&) = delete;
    ProgramUi& operator=(const ProgramUi&) = delete;

    int send(const ZoPromptMessage& message) override
    {
        const std::string line = encodePromptMessage(message) + "\n";
        std::size_t sent = 0;
        while (sent < line.size()) {
            const ssize_t n = ::send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 1;
            sent += static_cast<std::size_t>(n);
        }
        return 0;
    }

    int receive(ZoPromptMessage& event) override
    {
        for (;;) {
            if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
                const std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return decodePromptMessage(line, event) ? 0 : 1;
            }
            char buffer[4096];
            const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 1;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int socket_;
    pid_t pid_;
    std::string pending_;
};
}  // namespace

std::string defaultPromptProgram()
{
    const std::string module = zoModulePath();
    const std::size_t slash = module.rfind('/');
    return slash == std::string::npos ? std::string() : module.substr(0, slash + 1) + kProgramName;
}

bool promptUiAvailable()
{
    if (factory.load())
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        return false;
    const std::string program = defaultPromptProgram();
    return !program.empty() && ::access(program.c_str(), X_OK) == 0;
}

std::unique_ptr<BasePromptUi> openPromptProgram(const std::string& program)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies: the program keeps exactly its two standard streams.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (rc != 0) {
        ::close(ends[0]);
        return nullptr;
    }
    try {
        return std::make_unique<ProgramUi>(ends[0], pid);
    } catch (...) {
        ::close(ends[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        throw;
    }
}

std::unique_ptr<BasePromptUi> openPromptUi()
{
    if (const BasePromptUiFactory made = factory.load())
        return made();
    return openPromptProgram(defaultPromptProgram());
}

BasePromptUiFactory setPromptUiFactory(BasePromptUiFactory replacement) { return factory.exchange(replacement); }
