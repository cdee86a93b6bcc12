#!/usr/bin/env bash
# scripts/setup.sh changes the machine's locales only when asked for the tests, and says why.
# It runs against stand-ins for the system commands (dpkg-query reports every package present,
# locale lists no locale), which record what setup would have changed instead of changing it.
#   check-setup.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
stubs="$(mktemp -d "${TMPDIR:-/tmp}/tz-setup.XXXXXX")"
trap 'rm -rf "$stubs"' EXIT
log="$stubs/changes"
stub() {  # stub NAME BODY
  printf '#!/usr/bin/env bash\n%s\n' "$2" > "$stubs/$1"
  chmod +x "$stubs/$1"
}
stub dpkg-query "echo 'install ok installed'"
stub locale "echo C; echo POSIX"
stub locale-gen "echo locale-gen >> '$log'"
stub tee "echo \"tee \$*\" >> '$log'; cat > /dev/null"
stub apt-get "echo \"apt-get \$*\" >> '$log'"
stub sudo 'exec "$@"'

status=0
: > "$log"
out="$(PATH="$stubs:$PATH" bash "$source_dir/scripts/setup.sh" 2>&1)"
if [ -s "$log" ]; then
  echo "FAIL: setup without --test-locales changed the machine:"; cat "$log"; status=1
fi
: > "$log"
out="$(PATH="$stubs:$PATH" bash "$source_dir/scripts/setup.sh" --test-locales 2>&1)"
grep -qx "locale-gen" "$log" || { echo "FAIL: setup --test-locales generated no locale"; status=1; }
grep -q "the text tests switch to them" <<<"$out" || { echo "FAIL: setup did not say why:"; echo "$out"; status=1; }
[ $status -eq 0 ] && echo "setup: locales change only for the tests, with the reason said"
exit $status
