// framework/baseinstaller.h
//
// The ODBC installer library (libodbcinst) behind foundation's profile store. foundation/ links
// no ODBC library, so the installer's calls are handed to it here; the driver library does so
// when it is loaded, before any of its functions runs, and test programs do so at start-up.
#pragma once

#include <string>

// Makes the profile store read and write ODBC.INI and ODBCINST.INI through libodbcinst.
void useOdbcInstaller() noexcept;

// The data-source setup behind the exported ConfigDSN (defined by the setup folder): `request` is
// ODBC_ADD_DSN, ODBC_CONFIG_DSN or ODBC_REMOVE_DSN; a SAVEFILE call's connection string goes to
// `connectionOut` when one is given. True when the request was carried out.
bool configDataSource(void* window, unsigned short request, const char* driver, const char* attributes,
                      std::string* connectionOut);

// ODBCINSTGetProperties for unixODBC's setup tools (defined by the setup folder): appends the data
// source's keyword rows at the end of the list the installer began, from the property it hands
// over: ODBCINST_SUCCESS, or ODBCINST_ERROR.
struct tODBCINSTPROPERTY;
int listSetupProperties(tODBCINSTPROPERTY* property);
