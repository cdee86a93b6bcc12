#!/usr/bin/env bash
# Runs one command against the built driver through the unixODBC driver manager:
#   odbc-env.sh BUILD_DIR SANITIZER [--server [IFXTESTD_ARGS...] --] COMMAND...
# It writes a private odbcinst.ini and odbc.ini (ODBCSYSINI, ODBCINI) that register the driver as
# "Norvane Informix" and, for a sanitizer build, preloads the sanitizer runtime so that an
# uninstrumented host (isql, python3, perl) can load the instrumented driver.
# With --server it first starts BUILD_DIR/bin/ifxtestd on a port of its own (extra arguments up
# to "--" go to the server), writes the data source IFXTEST (database testdb) pointing at it and
# exports TZ_DSN, TZ_PORT and TZ_SERVER_PID (for a test that kills the server) to the command; the
# server stops when the command ends. @WORK@ in a server argument stands for the private directory
# (TZ_E2E_WORK), so a test can have the server trace into a file it reads itself.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: odbc-env.sh BUILD_DIR none|asan|tsan [--server [ARGS...] --] COMMAND..." >&2; exit 2; }
build="$1"; sanitizer="$2"; shift 2

server=0
server_args=()
if [ "$1" = --server ]; then
  server=1; shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do server_args+=("$1"); shift; done
  [ $# -gt 1 ] || { echo "odbc-env.sh: --server needs its arguments ended by -- and a command" >&2; exit 2; }
  shift
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tz-e2e.XXXXXX")"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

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

if [ "$server" = 1 ]; then
  # The background job opens its output file only when it runs: create it first, or the first
  # read below can find no file and end the script under set -e.
  : > "$work/ifxtestd.out"
  "$build/bin/ifxtestd" --port 0 --idle-timeout 120 ${server_args[@]+"${server_args[@]//@WORK@/$work}"} > "$work/ifxtestd.out" 2>&1 &
  server_pid=$!
  port=""
  for _ in $(seq 1 100); do
    port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$work/ifxtestd.out")"
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "odbc-env.sh: ifxtestd did not start:" >&2; cat "$work/ifxtestd.out" >&2; exit 1; }
  cat > "$work/user-odbc.ini" <<INI
[IFXTEST]
Driver=Norvane Informix
Description=the project's test server
HostName=127.0.0.1
PortNumber=$port
ServerName=ol_test
Database=testdb
INI
  export TZ_DSN=IFXTEST TZ_PORT="$port" TZ_SERVER_PID="$server_pid"
fi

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
