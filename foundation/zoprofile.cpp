// foundation/zoprofile.cpp
//
// The profile store's dispatch: a profile name goes to the ODBC installer library (libodbcinst)
// or to one of our INI files; the installer is reached only through the calls framework sets
// (ZoInstaller), as foundation links no ODBC library. The installer rewrites a whole file on
// every write and keeps lines of at most 1000 bytes with the line feed, so longer lines and line
// breaks are refused before they can be cut or turn into lines of their own (a value holding
// "\n[x]\nDriver=..." would otherwise add a data source).
#include "foundation/zoprofile.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

#include "foundation/zoerror.h"
#include "foundation/zomemory.h"
#include "foundation/zoinifile.h"
#include "foundation/zotext.h"
#include "foundation/zothread.h"
#include "resources/tzmessageids.h"

namespace {
// Stands in until the installer's calls are set: no file, no write.
constexpr ZoInstaller kNoInstaller = {
    [](const char*, const char*, const char*, char*, int, const char*) { return -1; },
    [](const char*, const char*, const char*, const char*) { return false; },
    [] { return false; },
    [] { return std::string(); },
    [] { return std::string(); },
};

constinit std::atomic<const ZoInstaller*> installerCalls{&kNoInstaller};

const ZoInstaller& installer() { return *installerCalls.load(std::memory_order_acquire); }

enum class Hive {
    User,
    System
};

struct NamedProfile {
    const char* name;
    Hive hive;
};

// The vendor profiles that live in the registry on other systems, and the registry hive each
// belongs to.
constexpr NamedProfile kNamedProfiles[] = {
    {"CONTROL.INI", Hive::User},   {"VANTORIS.INI", Hive::User}, {"VANTINST.INI", Hive::System},
    {"PELCOR7.INI", Hive::User},   {"ZUVOR.INI", Hive::User},    {"OSTRAND.INI", Hive::System},
    {"TARVELO.INI", Hive::System},
};

// The folder of our files of a hive, beside that hive's odbc.ini; empty when there is none.
std::string hiveFolder(Hive hive)
{
    const std::string file = hive == Hive::User ? userOdbcIniPath() : systemOdbcIniPath();
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return {};
    return file.substr(0, slash) + (hive == Hive::User ? "/.norvane" : "/norvane");
}

std::string inFolder(Hive hive, std::string_view name)
{
    const std::string folder = hiveFolder(hive);
    return folder.empty() || name.empty() ? std::string() : folder + "/" + std::string(name);
}

// "a\b\..\c\" becomes "a/c": empty, "." and ".." parts are dropped, so the path stays inside the folder.
std::string keyPath(std::string_view key)
{
    std::string path;
    while (!key.empty()) {
        const std::size_t cut = key.find_first_of("\\/");
        const std::string_view part = key.substr(0, cut);
        key.remove_prefix(cut == std::string_view::npos ? key.size() : cut + 1);
        if (part.empty() || part == "." || part == "..")
            continue;
        path.append(path.empty() ? "" : "/").append(part);
    }
    return path;
}

bool holdsLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n") != nullptr; }

// 0, or 1 after the diagnostic when the installer's files or ours cannot keep the entry.
int checkEntry(const char* section, const char* key, const char* value, bool installer)
{
    const char* name = key ? key : section;
    if (holdsLineBreak(section) || holdsLineBreak(key) || holdsLineBreak(value) || std::strchr(section, ']') ||
        (key && std::strchr(key, '='))) {
        raiseError(kMsgProfileEntryMalformed)->addTextParam(name);
        return 1;
    }
    if (!installer)
        return 0;
    const std::size_t keyLength = key ? std::strlen(key) : 0;
    const std::size_t valueLength = value ? std::strlen(value) : 0;
    if (std::strlen(section) + 2 > kInstallerLineLimit || keyLength + 1 + valueLength > kInstallerLineLimit) {
        const std::size_t room = kInstallerLineLimit > keyLength + 1 ? kInstallerLineLimit - keyLength - 1 : 0;
        raiseError(kMsgProfileLineTooLong)->addTextParam(name)->addIntParam(static_cast<std::int32_t>(room));
        return 1;
    }
    return 0;
}

bool fileHasSection(const std::string& file, const char* section)
{
    std::string names(4096, '\0');
    for (;;) {
        const int n =
            installer().readString(nullptr, nullptr, "", names.data(), static_cast<int>(names.size()), file.c_str());
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) + 2 < names.size() || names.size() >= (1u << 24))
            break;
        names.assign(names.size() * 2, '\0');  // the list may have been cut
    }
    for (const char* name = names.c_str(); *name; name += std::strlen(name) + 1) {
        if (equalCountedNoCase(name, section, ZoTextEncoding::Ansi))
            return true;
    }
    return false;
}

// Writes into a section of odbc.ini. While the installer works with the user's and the system's
// file together, it would write into the user's file whenever that exists, and a key written
// there for a system data source makes a user section that hides the system one. So the write
// goes by path into the file the section is read from: the user's when it holds the section,
// else the system's. A section that neither holds is made where the installer makes new ones,
// and in a config mode that names one file the installer writes there.
int writeOdbcIni(const char* section, const char* key, const char* value)
{
    if (installer().bothFiles()) {
        for (const std::string& file : {userOdbcIniPath(), systemOdbcIniPath()}) {
            if (!file.empty() && fileHasSection(file, section))
                return installer().writeString(section, key, value, file.c_str()) ? 0 : 1;
        }
        if (!key || !value)
            return 0;  // nothing to delete
    }
    return installer().writeString(section, key, value, kOdbcIni) ? 0 : 1;
}

std::size_t installerRead(const char* section, const char* key, const char* fallback, char* buffer, std::size_t size,
                          const char* name)
{
    const int n = installer().readString(section, key, fallback ? fallback : "", buffer,
                                         static_cast<int>(std::min<std::size_t>(size, INT_MAX)), name);
    // The installer answers -1 for a missing file or a buffer below two bytes.
    return n < 0 ? copyTextBounded(buffer, size, fallback ? fallback : "") : static_cast<std::size_t>(n);
}
}  // namespace

void setProfileInstaller(const ZoInstaller* installer) noexcept
{
    installerCalls.store(installer ? installer : &kNoInstaller, std::memory_order_release);
}

std::string userOdbcIniPath() { return installer().userOdbcIni(); }

std::string systemOdbcIniPath() { return installer().systemOdbcIni(); }

ZoProfileStore mapProfileFile(const char* fileName, bool allowRegistryNames, std::string& path)
{
    path.clear();
    const std::string_view name = fileName ? fileName : "";
    const std::size_t cut = name.find_last_of("\\/");
    const std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
    if (last == kOdbcIni)
        return ZoProfileStore::OdbcIni;
    if (last == kOdbcInstIni)
        return ZoProfileStore::OdbcInstIni;
    for (const NamedProfile& profile : kNamedProfiles) {
        if (last == profile.name) {
            path = inFolder(profile.hive, profile.name);
            return ZoProfileStore::IniFile;
        }
    }
    const std::size_t backslash = name.find('\\');
    const bool user = name.starts_with("HKEY_CURRENT_USER");
    if (allowRegistryNames && backslash != std::string_view::npos && (user || name.starts_with("HKEY_LOCAL_MACHINE"))) {
        const std::string key = keyPath(name.substr(backslash + 1));
        path = inFolder(user ? Hive::User : Hive::System, key.empty() ? key : key + ".ini");
        return ZoProfileStore::IniFile;
    }
    if (name.starts_with("/"))
        path = name;
    else
        path = inFolder(Hive::User, keyPath(last));
    return ZoProfileStore::IniFile;
}

std::size_t getProfileString(const char* section, const char* key, const char* fallback, char* buffer, std::size_t size,
                             const char* fileName, bool allowRegistryNames)
{
    if (!buffer || size == 0)
        return 0;
    try {
        ZoLockGuard guard(profileLock());
        std::string path;
        switch (mapProfileFile(fileName, allowRegistryNames, path)) {
        case ZoProfileStore::OdbcIni: return installerRead(section, key, fallback, buffer, size, kOdbcIni);
        case ZoProfileStore::OdbcInstIni: return installerRead(section, key, fallback, buffer, size, kOdbcInstIni);
        case ZoProfileStore::IniFile: break;
        }
        return readIniString(path, section, key, fallback, buffer, size);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return copyTextBounded(buffer, size, "");
    }
}

int writeProfileString(const char* section, const char* key, const char* value, const char* fileName,
                       bool allowRegistryNames)
{
    if (!section || !*section)
        return 1;
    try {
        ZoLockGuard guard(profileLock());
        std::string path;
        const ZoProfileStore store = mapProfileFile(fileName, allowRegistryNames, path);
        if (checkEntry(section, key, value, store != ZoProfileStore::IniFile))
            return 1;
        switch (store) {
        case ZoProfileStore::OdbcIni: return writeOdbcIni(section, key, value);
        case ZoProfileStore::OdbcInstIni: return installer().writeString(section, key, value, kOdbcInstIni) ? 0 : 1;
        case ZoProfileStore::IniFile: break;
        }
        // Our own folders are made when missing; the system's files are readable by every user.
        const std::string user = hiveFolder(Hive::User);
        const std::string system = hiveFolder(Hive::System);
        if (!system.empty() && path.starts_with(system + "/"))
            return writeIniString(path, section, key, value, 0755, 0644);
        const bool ours = !user.empty() && path.starts_with(user + "/");
        return writeIniString(path, section, key, value, ours ? 0700 : 0, 0600);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}
