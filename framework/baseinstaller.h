// framework/baseinstaller.h
//
// The ODBC installer library (libodbcinst) behind foundation's profile store. foundation/ links
// no ODBC library, so the installer's calls are handed to it here; the driver library does so
// when it is loaded, before any of its functions runs, and test programs do so at start-up.
#pragma once

// Makes the profile store read and write ODBC.INI and ODBCINST.INI through libodbcinst.
void useOdbcInstaller() noexcept;
