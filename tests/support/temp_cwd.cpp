// tests/support/temp_cwd.cpp
#include "support/temp_cwd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TempWorkingDirectory::TempWorkingDirectory()
{
    // With a null buffer getcwd allocates the result itself, hence the free.
    if (char* cwd = ::getcwd(nullptr, 0)) {
        previous_ = cwd;
        std::free(cwd);
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "tzcwd-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data())) {
        path_ = pattern;
        if (::chdir(path_.c_str()) != 0)
            path_.clear();
    }
}

TempWorkingDirectory::~TempWorkingDirectory()
{
    // Leaves the directory before deleting it; if the way back fails, it is kept, being still the
    // current one.
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0)
        return;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

std::string TempWorkingDirectory::read(const std::string& name) const
{
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TempWorkingDirectory::exists(const std::string& name) const
{
    struct stat info {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat((path_ + "/" + name).c_str(), &info) == 0;
}
