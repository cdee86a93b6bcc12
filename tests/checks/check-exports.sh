#!/usr/bin/env bash
# The driver exports exactly the names of the export list that the build derived from the
# function table (framework/baseapi.h), so an entry without its export fails here; and it never
# references exit, _exit or abort: a driver must not end its host process.
set -euo pipefail
library="$1"; list="$2"
want="$(grep -E '^[A-Za-z_]' "$list" | LC_ALL=C sort)"
have="$(nm -D --defined-only "$library" | awk '{print $3}' | grep -vE '^(__asan|__ubsan|__tsan|__sancov|__lsan)' | LC_ALL=C sort)"
if [ "$want" != "$have" ]; then
  echo "exported names differ from $list:"
  diff <(echo "$want") <(echo "$have") || true
  exit 1
fi
if nm -D --undefined-only "$library" | awk '{print $2}' | grep -qxE '(exit|_exit|_Exit|abort)(@.*)?'; then
  echo "the driver references a function that ends the process:"
  nm -D --undefined-only "$library" | grep -E ' (exit|_exit|_Exit|abort)(@|$)'
  exit 1
fi
echo "exports match ($(echo "$want" | wc -l) names)"
