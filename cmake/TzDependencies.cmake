# Every dependency is a Debian package installed by scripts/setup.sh.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n data)
find_package(SQLite3 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ODBCINST REQUIRED IMPORTED_TARGET odbcinst)

# The driver compiles against unixODBC's headers but never links the driver manager.
add_library(tz_odbcheaders INTERFACE)
add_library(tz::odbcheaders ALIAS tz_odbcheaders)
add_library(tz::odbcinst ALIAS PkgConfig::ODBCINST)

find_program(TZ_ISQL isql)
find_program(TZ_IUSQL iusql)
find_program(TZ_ODBCINST odbcinst)
find_program(TZ_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TZ_PERL perl)
