#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine. Safe to run again:
# when every package is present it changes nothing.
#   scripts/setup.sh                  packages only (what scripts/demo.sh runs)
#   scripts/setup.sh --test-locales   also generates the de_DE and tr_TR locales the text tests
#                                     switch to; this changes the machine's /etc/locale.gen
set -euo pipefail
test_locales=0
case "${1:-}" in
  "") ;;
  --test-locales) test_locales=1 ;;
  *) echo "usage: setup.sh [--test-locales]" >&2; exit 2 ;;
esac

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  unixodbc unixodbc-dev odbcinst libicu-dev libsqlite3-dev
  libgtest-dev googletest libbenchmark-dev
  python3 python3-pyodbc libdbd-odbc-perl
  binutils
  # xmllint, which checks the XML files the result-set tests write
  libxml2-utils
  # the dialog program (GTK 3), and its test: a virtual display, xwd for the screenshot, netpbm
  # to read it and keep it as PNG, xwininfo to see the window
  libgtk-3-dev xvfb x11-apps x11-utils netpbm
)
[ "$test_locales" = 0 ] || packages+=(locales)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Locales the text tests switch to, to show the driver never follows the process locale. Only the
# test command asks for them: they change the machine beyond this project.
[ "$test_locales" = 1 ] || exit 0
need_locales=()
for l in de_DE.UTF-8 tr_TR.UTF-8; do
  locale -a 2>/dev/null | grep -qi "^${l/UTF-8/utf8}$" || need_locales+=("$l")
done
if [ ${#need_locales[@]} -gt 0 ]; then
  echo "setup: generating the locales ${need_locales[*]} (added to /etc/locale.gen): the text tests" \
       "switch to them to show that the driver never follows the process locale"
  for l in "${need_locales[@]}"; do
    grep -q "^$l UTF-8" /etc/locale.gen 2>/dev/null || echo "$l UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  done
  $SUDO locale-gen >/dev/null
fi
