#!/usr/bin/env bash
# The forwarder against a local PostgreSQL: a server of its own (a fresh cluster in a
# temporary folder, run as the postgres user when started as root, on a Unix socket only), a
# journal of RECORDS records (default 100000) made by records_bench, and the rate at which the
# forwarder ships them. The target is at least 5,000 records/s.
#
# Usage: bench/records_forward.sh [BUILD_FOLDER]   (default build/; nothing is built here)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
records=${RECORDS:-100000}
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
work=$(mktemp -d)
as_server() { if [ "$(id -u)" -eq 0 ]; then su postgres -s /bin/sh -c "$*"; else sh -c "$*"; fi; }
user=$([ "$(id -u)" -eq 0 ] && echo postgres || id -un)
[ "$(id -u)" -eq 0 ] && chown postgres "$work"
cleanup() {
  as_server "$bin/pg_ctl -D $work/data -w -m fast stop" > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

as_server "$bin/initdb -D $work/data -A trust -U $user --no-sync" > /dev/null
as_server "$bin/pg_ctl -D $work/data -l $work/log -w -o \"-k $work -c listen_addresses=''\" start" > /dev/null
as_server "$bin/createdb -h $work -U $user records"

"$build/bench/records_bench" "$work/journal.sqlite3" "$records" > /dev/null
echo "forwarder to a local PostgreSQL ($("$bin/postgres" --version)), Unix socket"
echo "machine load average (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
# The server's CPU time in clock ticks: the postmaster with its ended children (the
# forwarder's connection among them) and the ones still running (writer, checkpointer, ..).
ticks_of() { sed 's/^.*) //' "/proc/$1/stat" | awk -v all="$2" '{ print $12 + $13 + all * ($14 + $15) }'; }
server_ticks() {
  local pid sum child
  pid=$(head -1 "$work/data/postmaster.pid")
  sum=$(ticks_of "$pid" 1)
  for child in $(pgrep -P "$pid"); do sum=$((sum + $(ticks_of "$child" 0 2>/dev/null || echo 0))); done
  echo "$sum"
}
ticks=$(server_ticks)
"$build/bench/records_forward_bench" "$work/journal.sqlite3" \
  "postgresql:///records?host=$work&user=$user"
sleep 1 # the forwarder's connection has ended; its process is reaped
echo "server CPU: $(awk -v a="$ticks" -v b="$(server_ticks)" -v hz="$(getconf CLK_TCK)" \
  'BEGIN { printf "%.2f s", (b - a) / hz }')"
echo "machine load average after (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
