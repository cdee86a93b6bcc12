#!/usr/bin/env bash
# Runs every built fuzz target for TZ_FUZZ_SECONDS seconds each (default 60), several at a time.
#   scripts/run-fuzzers.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="${TZ_FUZZ_SECONDS:-60}"
here="$(cd "$(dirname "$0")/.." && pwd)"
shopt -s nullglob
targets=(); for t in "$build"/fuzz/*_fuzz; do [ -f "$t" ] && [ -x "$t" ] && targets+=("$t"); done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets built"; exit 0; }
pids=(); names=()
for t in "${targets[@]}"; do
  name="$(basename "$t")"
  corpus="$build/fuzz-corpus/$name"; mkdir -p "$corpus"
  seeds="$here/tests/fuzz/seeds/$name"
  args=("$corpus"); [ -d "$seeds" ] && args+=("$seeds")
  ( cd "$build/fuzz" && "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      "${args[@]}" > "$build/fuzz/$name.log" 2>&1 ) &
  pids+=($!); names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: clean for ${seconds}s"
  else
    echo "fuzz ${names[$i]}: FAILED"; tail -n 40 "$build/fuzz/${names[$i]}.log"; status=1
  fi
done
exit $status
