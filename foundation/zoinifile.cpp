// foundation/zoinifile.cpp
//
// Our INI files: read whole, changed line by line, written back whole. A file is small (a few
// sections of settings), so every call reads it again instead of caching what another process
// may change. String copies may throw std::bad_alloc; each entry point reports out of memory.
#include "foundation/zoinifile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/zoerror.h"
#include "foundation/zomemory.h"
#include "foundation/zotext.h"

namespace {
// Files larger than this are no profile of ours and are not read.
constexpr off_t kFileLimit = 4 * 1024 * 1024;

enum class LineKind {
    Other,
    Section,
    Entry
};

struct Line {
    std::string_view text;  // without the line end
    LineKind kind = LineKind::Other;
    std::string_view name;  // section name or key, trimmed
    std::string_view value;  // trimmed
};

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return toUpperAscii(static_cast<unsigned char>(x)) == toUpperAscii(static_cast<unsigned char>(y));
           });
}

std::vector<Line> splitLines(std::string_view content)
{
    std::vector<Line> lines;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        Line line;
        line.text = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        const std::string_view body = trim(line.text);
        if (body.size() >= 2 && body.front() == '[' && body.find(']') != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = trim(body.substr(1, body.find(']') - 1));
        } else if (!body.empty() && body.front() != ';' && body.front() != '#' &&
                   body.find('=') != std::string_view::npos) {
            line.kind = LineKind::Entry;
            line.name = trim(body.substr(0, body.find('=')));
            line.value = trim(body.substr(body.find('=') + 1));
        }
        lines.push_back(line);
    }
    return lines;
}

// False when the file exists but cannot be read; a missing file is empty.
bool readFile(const std::string& path, std::string& content, bool& exists, mode_t& mode)
{
    content.clear();
    exists = false;
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return path.empty() || errno == ENOENT || errno == ENOTDIR;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kFileLimit;
    if (ok) {
        exists = true;
        mode = info.st_mode & 07777;
        content.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (ok && done < content.size()) {
            const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? static_cast<std::size_t>(n) : 0;
        }
    }
    ::close(fd);
    return ok;
}

bool makeFolders(const std::string& path, unsigned folderMode)
{
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (::mkdir(folder.c_str(), folderMode) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Writes the content into a new file beside the old one and renames it over the old one.
bool replaceFile(const std::string& path, const std::string& content, mode_t mode)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0;
    for (std::size_t done = 0; ok && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

// The index of the first section with the name, lines.size() when there is none.
std::size_t findSection(const std::vector<Line>& lines, std::string_view section)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::Section && sameName(lines[i].name, section))
            return i;
    }
    return lines.size();
}

// The end of the section that starts at the index: the next section line or the end.
std::size_t sectionEnd(const std::vector<Line>& lines, std::size_t start)
{
    std::size_t i = start + 1;
    while (i < lines.size() && lines[i].kind != LineKind::Section)
        ++i;
    return i;
}

std::string join(const std::vector<std::string_view>& lines)
{
    std::string out;
    for (std::string_view line : lines) {
        out.append(line);
        out.push_back('\n');
    }
    return out;
}

// The lines of the file after the change; false when nothing changes. Without a key every
// section of the name goes; otherwise the key changes in the first section of the name (its
// repetitions there go as well), a new key being placed after the section's last entry.
bool change(const std::vector<Line>& lines, std::string_view section, const char* key, const char* value,
            std::string_view entry, std::vector<std::string_view>& out)
{
    if (!key) {
        bool changed = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == LineKind::Section && sameName(lines[i].name, section)) {
                i = sectionEnd(lines, i) - 1;
                changed = true;
            } else {
                out.push_back(lines[i].text);
            }
        }
        return changed;
    }
    const std::size_t start = findSection(lines, section);
    if (start == lines.size())
        return false;
    const std::size_t end = sectionEnd(lines, start);
    std::size_t first = lines.size();
    std::size_t lastEntry = start;
    for (std::size_t k = start + 1; k < end; ++k) {
        if (lines[k].kind != LineKind::Entry)
            continue;
        lastEntry = k;
        if (first == lines.size() && sameName(lines[k].name, key))
            first = k;
    }
    if (first == lines.size() && !value)
        return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > start && i < end && lines[i].kind == LineKind::Entry && sameName(lines[i].name, key)) {
            if (value && i == first)
                out.push_back(entry);
            continue;
        }
        out.push_back(lines[i].text);
        if (value && first == lines.size() && i == lastEntry)
            out.push_back(entry);
    }
    return true;
}
}  // namespace

std::size_t copyNameList(const std::string& names, char* buffer, std::size_t size)
{
    if (size < 2) {
        if (size == 1)
            buffer[0] = '\0';
        return 0;
    }
    if (names.size() + 1 <= size) {
        std::memcpy(buffer, names.data(), names.size());
        buffer[names.size()] = '\0';
        return names.empty() ? 0 : names.size();
    }
    std::memcpy(buffer, names.data(), size);
    buffer[size - 2] = buffer[size - 1] = '\0';
    return size - 2;
}

std::size_t readIniString(const std::string& path, const char* section, const char* key, const char* fallback,
                          char* buffer, std::size_t size)
{
    const std::string_view deflt = fallback ? fallback : "";
    if (size == 0)
        return 0;
    try {
        std::string content;
        bool exists = false;
        mode_t mode = 0;
        readFile(path, content, exists, mode);
        const std::vector<Line> lines = splitLines(content);
        std::string names;
        if (!section) {
            std::vector<std::string_view> seen;
            for (const Line& line : lines) {
                if (line.kind != LineKind::Section || line.name.empty() ||
                    std::any_of(seen.begin(), seen.end(), [&](std::string_view s) { return sameName(s, line.name); }))
                    continue;
                seen.push_back(line.name);
                names.append(line.name).push_back('\0');
            }
            return names.empty() ? copyTextBounded(buffer, size, deflt) : copyNameList(names, buffer, size);
        }
        const std::size_t start = findSection(lines, section);
        if (start == lines.size())
            return copyTextBounded(buffer, size, deflt);
        for (std::size_t i = start + 1; i < sectionEnd(lines, start); ++i) {
            if (lines[i].kind != LineKind::Entry)
                continue;
            if (key && sameName(lines[i].name, key))
                return copyTextBounded(buffer, size, lines[i].value);
            if (!key)
                names.append(lines[i].name).push_back('\0');
        }
        return key || names.empty() ? copyTextBounded(buffer, size, deflt) : copyNameList(names, buffer, size);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return copyTextBounded(buffer, size, "");
    }
}

int writeIniString(const std::string& path, const char* section, const char* key, const char* value,
                   unsigned folderMode, unsigned fileMode)
{
    if (path.empty() || !section || !*section)
        return 1;
    try {
        std::string content;
        bool exists = false;
        mode_t mode = fileMode;
        if (!readFile(path, content, exists, mode))
            return 1;
        const std::string entry = key ? std::string(key) + "=" + (value ? value : "") : std::string();
        const std::vector<Line> lines = splitLines(content);
        const std::string header = "[" + std::string(section) + "]";
        std::vector<std::string_view> out;
        if (!change(lines, section, key, value, entry, out)) {
            if (!key || !value)
                return 0;  // nothing to delete
            // A new section at the end of the file, after a blank line.
            out.clear();
            for (const Line& line : lines)
                out.push_back(line.text);
            if (!out.empty() && !trim(out.back()).empty())
                out.push_back("");
            out.push_back(header);
            out.push_back(entry);
        }
        if (!exists && folderMode && !makeFolders(path, folderMode))
            return 1;
        return replaceFile(path, join(out), mode) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}
