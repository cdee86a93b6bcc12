// foundation/zoprofile.h
//
// The profile store: settings kept as profile name, section, key and value. "ODBC.INI" (the data
// sources) and "ODBCINST.INI" (the drivers) go through the ODBC installer library, so the driver
// sees user and system data sources exactly as the driver manager does. Every other name is an
// INI file of our own (foundation/zoinifile.h) and never reaches the installer, which would read
// odbc.ini for a name it does not know. Every operation runs under the profile lock.
// foundation/ links no ODBC library: the installer's calls come through ZoInstaller, which
// framework/baseinstaller.h fills in when the driver library is loaded.
#pragma once

#include <cstddef>
#include <string>

inline constexpr char kOdbcIni[] = "ODBC.INI";
inline constexpr char kOdbcInstIni[] = "ODBCINST.INI";

// The longest line the installer's INI files keep intact ("key=value" without the line feed);
// a longer line is read back cut, so such a value is refused instead of written.
inline constexpr std::size_t kInstallerLineLimit = 999;

enum class ZoProfileStore {
    OdbcIni,  // odbc.ini through the installer: the user's file, then the system's
    OdbcInstIni,  // odbcinst.ini through the installer
    IniFile,  // an INI file of our own, at the path mapProfileFile gives
};

// The ODBC installer's calls the profile store makes. Until setProfileInstaller gives them,
// ODBC.INI and ODBCINST.INI read as missing files and refuse every write.
struct ZoInstaller {
    // SQLGetPrivateProfileString: the bytes placed, or -1 for a missing file.
    int (*readString)(const char* section, const char* key, const char* fallback, char* buffer, int size,
                      const char* file);
    // SQLWritePrivateProfileString: true when the write succeeded.
    bool (*writeString)(const char* section, const char* key, const char* value, const char* file);
    // True while the installer reads and writes the user's and the system's odbc.ini together.
    bool (*bothFiles)();
    // The files the installer reads as the user's and the system's odbc.ini; empty when unknown.
    std::string (*userOdbcIni)();
    std::string (*systemOdbcIni)();
};

// Sets the calls for the life of the process; the table must outlive every profile operation.
void setProfileInstaller(const ZoInstaller* installer) noexcept;

// Where a profile name is kept. The name counts by its part after the last "\" or "/", compared
// case-sensitively: ODBC.INI and ODBCINST.INI go to the installer; the vendor profiles that live
// in the registry elsewhere (CONTROL.INI, VANTORIS.INI, ...) are INI files of that name in the
// user's profile folder (beside the user's odbc.ini, in ".norvane") or the system's (beside the
// system odbc.ini, in "norvane"); with registry names allowed, "HKEY_CURRENT_USER\a\b" and
// "HKEY_LOCAL_MACHINE\a\b" are the file "a/b.ini" there. Any other name is an INI file: an
// absolute path as it stands, otherwise its last part in the user's profile folder. An empty
// name gives an empty path, which reads as missing and cannot be written.
ZoProfileStore mapProfileFile(const char* fileName, bool allowRegistryNames, std::string& path);

// Reads like GetPrivateProfileString. Section and key: the value, else the fallback (null counts
// as empty), cut to size - 1 bytes. Section without key: the section's key names, each followed
// by a NUL, the list ended by a second NUL; no section: the section names likewise. Answers the
// bytes placed in the buffer without the final NUL. A list that does not fit: the INI files give
// size bytes ending in two NULs and answer size - 2, the installer keeps only the names that fit.
std::size_t getProfileString(const char* section, const char* key, const char* fallback, char* buffer, std::size_t size,
                             const char* fileName, bool allowRegistryNames = false);

// With a key and a value: stores it (an empty value is stored empty); a null value deletes the
// key; a null key deletes the section. A key of a data source in ODBC.INI is written into the
// file that holds the data source's section (the user's when both do), so a write never makes a
// user section that hides a system data source; a data source that neither file holds is made
// where the installer puts new ones. 0, or 1 when the write failed. Refused writes post a
// diagnostic: a line break in the section, key or value, "=" in a key or "]" in a section (kMsgProfileEntryMalformed),
// a line longer than the installer keeps (kMsgProfileLineTooLong). Failed file and installer writes post none.
int writeProfileString(const char* section, const char* key, const char* value, const char* fileName,
                       bool allowRegistryNames = false);

// The files the installer reads as the user's and the system's odbc.ini.
std::string userOdbcIniPath();
std::string systemOdbcIniPath();
