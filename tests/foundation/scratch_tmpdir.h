// tests/foundation/scratch_tmpdir.h
//
// Points TMPDIR at a fresh private directory for the life of the object and removes it after.
// openFiles() finds the descriptors of this process that name a file in it, so a test sees a
// temporary file even after its name was unlinked (the link then ends in " (deleted)").
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class ScratchTmpDir {
public:
    struct OpenFile {
        int fd;
        std::string target;
    };

    ScratchTmpDir()
    {
        if (const char* old = std::getenv("TMPDIR"))
            previous_ = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "tztmp-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~ScratchTmpDir()
    {
        if (previous_)
            ::setenv("TMPDIR", previous_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchTmpDir(const ScratchTmpDir&) = delete;
    ScratchTmpDir& operator=(const ScratchTmpDir&) = delete;

    const std::string& path() const { return path_; }

    std::vector<OpenFile> openFiles() const
    {
        std::vector<OpenFile> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (!error && target.rfind(path_ + "/", 0) == 0)
                found.push_back({std::stoi(entry.path().filename().string()), target});
        }
        return found;
    }
    // The names the directory lists.
    std::size_t entryCount() const
    {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path_))
            ++n;
        return n;
    }

private:
    std::optional<std::string> previous_;
    std::string path_;
};
