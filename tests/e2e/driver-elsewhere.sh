#!/usr/bin/env bash
# Runs a command against a copy of the driver in a folder without its resource library:
#   driver-elsewhere.sh BUILD_DIR bare|path COMMAND...
# bare: the library is found nowhere; path: only through the loader's search path
# (LD_LIBRARY_PATH), the fallback when the driver's own folder lacks it. Runs inside odbc-env.sh,
# whose odbcinst.ini it points at the copy.
set -euo pipefail
build="$1"; mode="$2"; shift 2
: "${TZ_E2E_WORK:?run me through odbc-env.sh}"
copy="$TZ_E2E_WORK/elsewhere"
mkdir -p "$copy"
cp "$build/lib/tzifcl24.so" "$copy/"
sed -i "s#^Driver=.*#Driver=$copy/tzifcl24.so#" "$ODBCSYSINI/odbcinst.ini"
case "$mode" in
  bare) ;;
  path) export LD_LIBRARY_PATH="$build/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
"$@"
