// tests/support/scratch_profile.h
//
// Tests of the profile store read the ODBC installer library, which keeps what it has read for
// some seconds and takes its files from the environment. ScratchProfile makes a private folder
// with a user odbc.ini, a system odbc.ini and an odbcinst.ini and points ODBCINI and ODBCSYSINI
// at it; runInChild runs a test body in a forked process, so every layout is read fresh and the
// environment of the test process stays as it was. GoogleTest assertions work inside the body.
#pragma once

#include <functional>
#include <string>

class ScratchProfile {
public:
    // The contents of the three files; a null text leaves that file out.
    ScratchProfile(const char* user, const char* system, const char* inst);
    ~ScratchProfile();
    ScratchProfile(const ScratchProfile&) = delete;
    ScratchProfile& operator=(const ScratchProfile&) = delete;

    const std::string& folder() const { return folder_; }
    std::string userFile() const { return folder_ + "/user.ini"; }
    std::string systemFile() const { return folder_ + "/odbc.ini"; }
    // The whole content of a file, empty when it cannot be read.
    static std::string read(const std::string& path);
    // The standard output of a shell command run in this environment.
    static std::string run(const std::string& command);

private:
    std::string folder_;
};

// Runs the body in a forked child: 0 when it passed, 1 when an assertion failed, 100 when the
// child did not end normally.
int runInChild(const std::function<void()>& body);
