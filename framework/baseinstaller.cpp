// framework/baseinstaller.cpp
//
// The installer calls of the profile store, from unixODBC's libodbcinst. The user's and the
// system's odbc.ini are the files the installer itself resolves (ODBCINI, ODBCSYSINI, the home
// folder), through two functions it exports but declares only in a header for its own build.
#include "framework/baseinstaller.h"

#include <odbcinst.h>

#include <cstdio>
#include <string>

#include "foundation/zoprofile.h"

extern "C" {
BOOL _odbcinst_UserINI(char* path, BOOL verify);
BOOL _odbcinst_SystemINI(char* path, BOOL verify);
}

namespace {
// The installer writes at most FILENAME_MAX bytes and a NUL.
constexpr std::size_t kPathSize = FILENAME_MAX + 1;

std::string installerPath(BOOL (*resolve)(char*, BOOL))
{
    char path[kPathSize] = {};
    return resolve(path, 0) ? std::string(path) : std::string();
}

constexpr ZoInstaller kOdbcInstaller = {
    [](const char* section, const char* key, const char* fallback, char* buffer, int size, const char* file) {
        return SQLGetPrivateProfileString(section, key, fallback, buffer, size, file);
    },
    [](const char* section, const char* key, const char* value, const char* file) {
        return SQLWritePrivateProfileString(section, key, value, file) != 0;
    },
    [] {
        UWORD mode = ODBC_BOTH_DSN;
        return SQLGetConfigMode(&mode) && mode == ODBC_BOTH_DSN;
    },
    [] { return installerPath(_odbcinst_UserINI); },
    [] { return installerPath(_odbcinst_SystemINI); },
};
}  // namespace

void useOdbcInstaller() noexcept { setProfileInstaller(&kOdbcInstaller); }
