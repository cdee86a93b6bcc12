#!/usr/bin/env bash
# Builds the driver, its resource library and the test server, and runs every test.
#   scripts/test.sh            the plain build (RelWithDebInfo)
#   scripts/test.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/test.sh tsan       ThreadSanitizer, the threading tests only
#   scripts/test.sh fuzz       the libFuzzer targets (clang), each run for TZ_FUZZ_SECONDS (60)
#   scripts/test.sh ci         asan, tsan, plain and fuzz: what CI runs, with warnings as errors
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

# The text tests need the de_DE and tr_TR locales; setup generates them when they are missing.
bash scripts/setup.sh --test-locales

jobs="$(nproc)"
werror=OFF
run_fuzz() {
  echo "=== fuzz build (clang, libFuzzer) in build-fuzz"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Asan -DTZ_FUZZ=ON \
    -DTZ_WERROR="$werror" >/dev/null
  cmake --build build-fuzz -j "$jobs" --target tz_fuzz_all
  bash scripts/run-fuzzers.sh build-fuzz
}

run_build() {
  local kind="$1" type dir label=()
  [ "$kind" = fuzz ] && { run_fuzz; return; }
  case "$kind" in
    plain) type=RelWithDebInfo ;;
    asan)  type=Asan ;;
    tsan)  type=Tsan; label=(-L threads) ;;
    *) echo "unknown build kind: $kind" >&2; exit 2 ;;
  esac
  dir="build-$kind"
  echo "=== $kind build ($type) in $dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DTZ_WERROR="$werror" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "${label[@]}")
}

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(plain)
if [ "${kinds[0]}" = ci ]; then kinds=(asan tsan plain fuzz); werror=ON; fi
for k in "${kinds[@]}"; do run_build "$k"; done
echo "=== all tests passed (${kinds[*]})"
