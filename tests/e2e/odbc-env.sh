#!/usr/bin/env bash
# Runs one command against the built driver through the unixODBC driver manager:
#   odbc-env.sh BUILD_DIR SANITIZER COMMAND...
# It writes a private odbcinst.ini and odbc.ini (ODBCSYSINI, ODBCINI) that register the driver as
# "Norvane Informix" and, for a sanitizer build, preloads the sanitizer runtime so that an
# uninstrumented host (isql, python3, perl) can load the instrumented driver.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: odbc-env.sh BUILD_DIR none|asan|tsan COMMAND..." >&2; exit 2; }
build="$1"; sanitizer="$2"; shift 2

work="$(mktemp -d "${TMPDIR:-/tmp}/tz-e2e.XXXXXX")"
trap 'rm -rf "$work"' EXIT

cat > "$work/odbcinst.ini" <<INI
[Norvane Informix]
Description=Norvane ODBC driver for Informix
Driver=$build/lib/tzifcl24.so
Setup=$build/lib/tzifcl24.so
INI
: > "$work/odbc.ini"
: > "$work/user-odbc.ini"
export ODBCSYSINI="$work" ODBCINSTINI=odbcinst.ini ODBCINI="$work/user-odbc.ini"
export TZ_E2E_WORK="$work"

case "$sanitizer" in
  asan)
    runtime="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)"
    export LD_PRELOAD="$runtime${LD_PRELOAD:+ $LD_PRELOAD}"
    export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
    ;;
  tsan)
    export LD_PRELOAD="$(gcc -print-file-name=libtsan.so)${LD_PRELOAD:+ $LD_PRELOAD}"
    ;;
esac

"$@"
