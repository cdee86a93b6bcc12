#!/usr/bin/env bash
# Each source folder includes only the folders beneath it:
#   foundation  nothing else
#   sqli        foundation
#   framework, statement   foundation, framework, statement
#   informix    everything but testserver, persist and setup
#   testserver  none of the driver's folders
# Calls across folders, which a declaration written by hand hides from this check, are checked
# by the build: it links each folder alone with the layers beneath it (cmake/TzLayers.cmake).
set -euo pipefail
top="$1"
status=0
check() {
  local folder="$1" allowed="$2"
  [ -d "$top/$folder" ] || return 0
  local bad
  bad="$(grep -rnE '#include "(foundation|framework|statement|sqli|informix|persist|setup)/' "$top/$folder" \
         --include='*.h' --include='*.cpp' | grep -vE "#include \"($allowed)/" || true)"
  if [ -n "$bad" ]; then
    echo "$folder includes outside its layer:"; echo "$bad"; status=1
  fi
  if [ "$folder" = foundation ] || [ "$folder" = sqli ]; then
    bad="$(grep -rnE '#include <(sql|sqlext|sqltypes|sqlucode|odbcinst)\.h>' "$top/$folder" || true)"
    if [ -n "$bad" ]; then echo "$folder includes ODBC headers:"; echo "$bad"; status=1; fi
  fi
}
check foundation "foundation"
check sqli "foundation|sqli"
check framework "foundation|framework|statement"
check statement "foundation|framework|statement"
check informix "foundation|framework|statement|sqli|informix"
check persist "foundation|framework|statement|persist"
check setup "foundation|framework|statement|sqli|informix|persist|setup"
if [ -d "$top/testserver" ]; then
  bad="$(grep -rnE '#include "(foundation|framework|statement|sqli|informix|persist|setup)/' "$top/testserver" || true)"
  if [ -n "$bad" ]; then echo "testserver includes the driver:"; echo "$bad"; status=1; fi
fi
[ $status -eq 0 ] && echo "layering ok"
exit $status
