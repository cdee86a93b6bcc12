#!/usr/bin/env bash
# The main job: builds the driver, registers it with the unixODBC driver manager in a private
# odbcinst.ini and loads it for real.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
cmake -S . -B build-plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-plain -j "$(nproc)" --target tzifcl24 dm_load_test

driver="$here/build-plain/lib/tzifcl24.so"
tests/e2e/odbc-env.sh "$here/build-plain" none bash -c '
  echo "registered drivers:"; odbcinst -q -d
  /usr/bin/python3 -c "
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.getFileVersionString.restype = ctypes.c_char_p
print(\"driver version:\", lib.getFileVersionString().decode())
" "$1"
  echo "a connect through the driver manager reaches the driver:"
  "$2"
' demo "$driver" "$here/build-plain/tests/e2e/dm_load_test"
