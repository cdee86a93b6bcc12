// tests/support/scratch_profile.cpp
#include "support/scratch_profile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Writes the given profile texts into a new temporary folder and points the ODBC environment
// variables at it, which affects the whole process. The destructor deletes the folder. The helpers
// read a file back, capture a command's output and run a body in a forked child.
ScratchProfile::ScratchProfile(const char* user, const char* system, const char* inst)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tzprofile-XXXXXX").string();
    // mkdtemp fills in the X's in place. On failure folder_ stays empty and the destructor removes
    // nothing.
    if (!::mkdtemp(pattern.data()))
        return;
    folder_ = pattern;
    if (user)
        std::ofstream(userFile()) << user;
    if (system)
        std::ofstream(systemFile()) << system;
    if (inst)
        std::ofstream(folder_ + "/odbcinst.ini") << inst;
    ::setenv("ODBCSYSINI", folder_.c_str(), 1);
    ::setenv("ODBCINI", userFile().c_str(), 1);
}

ScratchProfile::~ScratchProfile()
{
    std::error_code ignored;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ignored);
}

std::string ScratchProfile::read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ScratchProfile::run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[512];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
            out.append(chunk, n);
        ::pclose(pipe);
    }
    return out;
}

int runInChild(const std::function<void()>& body)
{
    // Flushed before the fork, or the child would inherit the buffered text and print it again.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return 100;
    // A child killed by a signal gives 100, as a failed fork does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}
