#!/usr/bin/env bash
# The layer link of cmake/TzLayers.cmake on a fixture tree (tests/checks/layering): the tree
# builds while its higher folder calls the lower one, and fails to build, at the lower folder's
# link and naming the function, once the lower folder calls the higher one.
#   check-layer-links.sh SOURCE_DIR WORK_DIR CMAKE GENERATOR CXX_COMPILER
set -euo pipefail
src="$1" work="$2" cmake="$3" generator="$4" cxx="$5"
rm -rf "$work"
mkdir -p "$work"
build() {
  local name="$1" upward="$2"
  "$cmake" -S "$src/tests/checks/layering" -B "$work/$name" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DTZ_SOURCE_DIR="$src" -DTZ_FIXTURE_UPWARD="$upward" >"$work/$name.log" 2>&1 &&
    "$cmake" --build "$work/$name" >>"$work/$name.log" 2>&1
}
if ! build downward OFF; then
  echo "the fixture without an upward call does not build:"; cat "$work/downward.log"; exit 1
fi
if build upward ON; then
  echo "a call from foundation into framework was linked"; exit 1
fi
if ! grep -q "undefined reference to .highAnswer" "$work/upward.log" ||
   ! grep -q "liblayer_foundation.so" "$work/upward.log"; then
  echo "the upward fixture failed, but not at the layer link:"; cat "$work/upward.log"; exit 1
fi
echo "layer link check ok"
