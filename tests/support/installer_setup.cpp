// tests/support/installer_setup.cpp
//
// Compiled into every unit-test program, so the profile store reaches the ODBC installer there
// as it does in the driver library, which sets the installer's calls when it is loaded.
#include "framework/baseinstaller.h"

namespace {
[[maybe_unused]] const bool installerSet = (useOdbcInstaller(), true);
}
