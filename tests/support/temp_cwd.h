// tests/support/temp_cwd.h
//
// Runs a test inside a fresh private directory: the constructor makes it and changes into it,
// the destructor changes back and removes it with everything in it. For code that writes to the
// current directory (the packet log).
#pragma once

#include <string>

class TempWorkingDirectory {
public:
    TempWorkingDirectory();
    ~TempWorkingDirectory();
    TempWorkingDirectory(const TempWorkingDirectory&) = delete;
    TempWorkingDirectory& operator=(const TempWorkingDirectory&) = delete;

    const std::string& path() const { return path_; }
    // The whole content of a file in the directory; empty when it cannot be read.
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string previous_;
    std::string path_;
};
