// foundation/ucnvapp.h
//
// The application code page: the IANA MIB of the code page an application's narrow text is in.
// It comes from the connection string (IANAAppCodePage or IACP, AppCodePage or ACP), then from
// the data source's section of odbc.ini, then from the section "ODBC" of odbc.ini and of
// odbcinst.ini, and finally from the process's ANSI code page (UTF-8 unless a test forces
// another). A setting of -1 counts as absent. Results are MIBs or kNoCodePage (ucnvmib.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The absent default of the profile readers below.
constexpr std::int32_t kProfileAbsent = -666666;

// An integer key of odbc.ini (profileInt) or odbcinst.ini (profileIntInst): leading blanks, an
// optional "-" and decimal digits; `fallback` when the key is missing or its number too large.
std::int32_t profileInt(const char* section, const char* key, std::int32_t fallback);
std::int32_t profileIntInst(const char* section, const char* key, std::int32_t fallback);

// The MIB of the process's ANSI code page.
std::int32_t ansiCodePageMib() noexcept;

// The code page the profile gives a data source (null or empty: none), else the ANSI code page.
std::int32_t applicationCodePage(const char* dataSource);

// The code page a UTF-16 connection string names, kNoCodePage when it names none; the value of
// its first DSN entry goes to `dataSource`, and `hasDriver` (when given) tells whether it has a
// DRIVER entry.
std::int32_t findAppCodePage(std::u16string_view connection, std::u16string& dataSource, bool* hasDriver = nullptr);
// The same for a narrow connection string in the ANSI code page.
std::int32_t connectionStringCodePage(std::string_view connection, std::string& dataSource);
// The connection string's code page, else that of the data source it names.
std::int32_t connectionCodePage(std::string_view connection, std::string& dataSource);

// "= 106" and the like: blanks, "=", blanks, an optional "-" and digits, up to ";" or any other
// character. kNoCodePage without "=" or without digits.
std::int32_t parseCodePageValue(std::u16string_view value);
