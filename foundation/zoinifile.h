// foundation/zoinifile.h
//
// The INI files of the profile names the ODBC installer does not keep (foundation/zoprofile.h):
// "[section]" lines, "key=value" lines and comment lines (";" or "#"), which are kept as they are
// when the file is changed. Sections and keys compare without regard to ASCII case and the first
// of two equal ones is the one read. A change writes a temporary file in the same folder and
// renames it over the old one, so a reader sees either the old file or the new one, never half.
#pragma once

#include <cstddef>
#include <string>

// Reads as getProfileString does; a missing file or section gives the fallback.
std::size_t readIniString(const std::string& path, const char* section, const char* key, const char* fallback,
                          char* buffer, std::size_t size);

// Writes as writeProfileString does (a null value deletes the key, a null key the section).
// Missing folders are made with `folderMode` when it is not 0, a new file gets `fileMode`, a
// rewritten one keeps its mode. 0, or 1 when the file cannot be read or replaced; nothing is posted.
int writeIniString(const std::string& path, const char* section, const char* key, const char* value,
                   unsigned folderMode, unsigned fileMode);

// The list form of getProfileString: names, each followed by a NUL, and a final NUL; a list
// that does not fit is cut to size bytes ending in two NULs. Answers the bytes without the final NUL.
std::size_t copyNameList(const std::string& names, char* buffer, std::size_t size);
