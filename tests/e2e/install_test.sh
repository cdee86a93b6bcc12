#!/usr/bin/env bash
# The installed driver as a new user meets it (run by odbc-env.sh --server):
#   install_test.sh CMAKE BUILD_DIR
# `cmake --install` puts the driver and its message library side by side and an odbcinst.ini
# template whose Driver= and Setup= name the installed driver; `odbcinst -i -d -f` registers the
# driver from the template in an empty odbcinst.ini, and isql connects through it and reads the
# driver's texts.
set -uo pipefail
cmake="$1"; build="$2"
status=0
fail() { echo "FAIL: $*"; status=1; }
check() {  # check NAME OUTPUT PATTERN...: every pattern must occur in the output
  local name="$1" output="$2"; shift 2
  for pattern in "$@"; do
    grep -qF -- "$pattern" <<<"$output" || { fail "$name: no \"$pattern\" in:"; echo "$output"; }
  done
}

prefix="$TZ_E2E_WORK/prefix"
out="$("$cmake" --install "$build" --prefix "$prefix" 2>&1)" || { echo "$out"; fail "cmake --install"; exit 1; }
driver="$prefix/lib/odbc/tzifcl24.so"
template="$prefix/share/tzifcl24/odbcinst.ini.template"
for file in "$driver" "$prefix/lib/odbc/tzifcl24R.so" "$template"; do
  [ -f "$file" ] || fail "cmake --install left out $file"
done
[ $status -eq 0 ] || exit 1
check "template" "$(cat "$template")" "[Norvane Informix]" "Driver=$driver" "Setup=$driver"

# A machine without the driver registered: an odbcinst.ini of its own, empty.
export ODBCSYSINI="$TZ_E2E_WORK/installed"
mkdir -p "$ODBCSYSINI"
: > "$ODBCSYSINI/odbcinst.ini"
out="$(odbcinst -i -d -f "$template" 2>&1)" || fail "odbcinst -i -d -f: $out"
check "registered driver" "$(cat "$ODBCSYSINI/odbcinst.ini")" "[Norvane Informix]" "Driver=$driver" "Setup=$driver"

cat > "$ODBCINI" <<INI
[INSTALLED]
Driver=Norvane Informix
HostName=127.0.0.1
PortNumber=$TZ_PORT
ServerName=ol_test
Database=testdb
INI
out="$(echo quit | isql -v INSTALLED informix informix 2>&1)"
check "connect through the installed driver" "$out" "Connected!"
out="$(echo quit | isql -v INSTALLED informix wrong 2>&1)"
check "wrong password" "$out" "[28000]" "[Norvane][ODBC Informix driver]" "The user informix"

[ $status -eq 0 ] && echo "install: all checks passed"
exit $status
