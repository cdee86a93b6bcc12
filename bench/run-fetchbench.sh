#!/usr/bin/env bash
# Runs bench/fetchbench.c against this driver and the test server, and with --peers also against
# PostgreSQL with its ODBC driver and MariaDB with its ODBC connector, each started on a loopback
# port of its own in a scratch directory, then prints every figure beside ours as a ratio.
#   bench/run-fetchbench.sh [--peers] [ROWS]      (default 1000000 rows)
# The peers' packages are installed on first use (postgresql, odbc-postgresql, mariadb-server,
# odbc-mariadb). PostgreSQL refuses to run as root, so it runs as the postgres user.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
peers=0
[ "${1:-}" = --peers ] && { peers=1; shift; }
rows="${1:-1000000}"
cd "$here"
build="$here/build-plain"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tzifcl24 ifxtestd fetchbench >/dev/null
bench="$build/bench/fetchbench"

work="$(mktemp -d "${TMPDIR:-/tmp}/fetchbench.XXXXXX")"
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() {
  for _ in $(seq 1 200); do
    python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$1),0.2)" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "run-fetchbench: nothing listens on port $1" >&2; return 1
}

echo "== ours: this driver against ifxtestd, $rows rows"
"$build/bin/ifxtestd" --port 0 --idle-timeout 3600 > "$work/ifxtestd.out" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$work/ifxtestd.out")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/ifxtestd.out" >&2; exit 1; }
ours="DRIVER=$build/lib/tzifcl24.so;HostName=127.0.0.1;PortNumber=$port;ServerName=ol_test;Database=testdb;UID=informix;PWD=informix"
"$bench" "$ours" informix "$rows" | tee "$work/ours.txt"

if [ "$peers" = 1 ]; then
  need=()
  for p in postgresql odbc-postgresql mariadb-server odbc-mariadb; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
  done
  if [ ${#need[@]} -gt 0 ]; then
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
  fi

  echo "== PostgreSQL with its ODBC driver"
  pgbin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)"
  pgport="$(free_port)"
  runas=()
  [ "$(id -u)" -eq 0 ] && runas=(runuser -u postgres --)
  mkdir -p "$work/pg" && chown "$( [ "$(id -u)" -eq 0 ] && echo postgres || id -un)" "$work/pg"
  "${runas[@]}" "$pgbin/initdb" -D "$work/pg/data" -A trust -U bench >/dev/null
  "${runas[@]}" "$pgbin/postgres" -D "$work/pg/data" -k "$work/pg" -h 127.0.0.1 -p "$pgport" \
    > "$work/pg/log" 2>&1 &
  pids+=($!)
  wait_port "$pgport"
  sleep 0.5
  pgdriver="$(find /usr/lib -name psqlodbcw.so | head -1)"
  "$bench" "DRIVER=$pgdriver;SERVER=127.0.0.1;PORT=$pgport;DATABASE=postgres;UID=bench" \
    postgres "$rows" | tee "$work/postgres.txt"

  echo "== MariaDB with its ODBC connector"
  myport="$(free_port)"
  mkdir -p "$work/my"
  [ "$(id -u)" -eq 0 ] && chown mysql "$work/my"
  myuser=(); [ "$(id -u)" -eq 0 ] && myuser=(--user=mysql)
  mariadb-install-db --no-defaults --datadir="$work/my/data" "${myuser[@]}" --auth-root-authentication-method=normal \
    >/dev/null 2>&1
  mariadbd --no-defaults --datadir="$work/my/data" "${myuser[@]}" --bind-address=127.0.0.1 --port="$myport" \
    --socket="$work/my/sock" --skip-grant-tables > "$work/my/log" 2>&1 &
  pids+=($!)
  wait_port "$myport"
  mariadb --no-defaults -S "$work/my/sock" -e "create database bench" 2>/dev/null || true
  mydriver="$(find /usr/lib -name libmaodbc.so | head -1)"
  "$bench" "DRIVER=$mydriver;SERVER=127.0.0.1;PORT=$myport;DATABASE=bench;UID=root" mariadb "$rows" \
    | tee "$work/mariadb.txt"

  echo
  echo "== CPU per row, microseconds (ours, PostgreSQL, MariaDB; ratio = theirs / ours)"
  python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def read(name):
    figures = {}
    for line in open(f"{work}/{name}.txt"):
        parts = line.split()
        if len(parts) >= 4:
            figures[parts[0]] = float(parts[3])
    return figures
ours, pg, my = read("ours"), read("postgres"), read("mariadb")
print(f"{'measurement':16} {'ours':>8} {'postgres':>9} {'ratio':>6} {'mariadb':>9} {'ratio':>6}")
for key in ours:
    o = ours[key]
    p, m = pg.get(key, 0.0), my.get(key, 0.0)
    ratio = lambda t: f"{t / o:6.2f}" if o else "   n/a"
    print(f"{key:16} {o:8.3f} {p:9.3f} {ratio(p)} {m:9.3f} {ratio(m)}")
PY
fi
