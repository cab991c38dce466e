#!/usr/bin/env bash
# The forwarder against a local PostgreSQL: a server of its own (pg_server.sh) at its default
# settings, a journal of RECORDS records (default 100000) made by records_bench, and the rate
# at which the forwarder ships them, with the forwarder's and the server's CPU time. The target
# is at least 5,000 records/s. The results go to bench/results/records_forward.txt (OUT=FILE
# for another), with the machine's load before and after.
#
# Usage: bench/records_forward.sh [BUILD_FOLDER]   (default build/; nothing is built here)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
records=${RECORDS:-100000}
out=${OUT:-$here/results/records_forward.txt}
# shellcheck source=pg_server.sh
. "$here/pg_server.sh"
work=$(mktemp -d)
pg_work=$(mktemp -d)
cleanup() {
  pg_stop
  rm -rf "$work" "$pg_work"
}
trap cleanup EXIT

main() {
  "$build/bench/records_bench" "$work/journal.sqlite3" "$records" > /dev/null
  echo "Forwarder benchmark, $(date -u +%Y-%m-%d), made by bench/records_forward.sh:"
  echo "$records records of records_bench, shipped to a local PostgreSQL"
  echo "($("$pg_bin/postgres" --version)) at its default settings, Unix socket"
  echo "machine load average (1, 5, 15 min) before: $(cut -d' ' -f1-3 /proc/loadavg)"
  local ticks
  ticks=$(pg_server_ticks)
  "$build/bench/records_forward_bench" "$work/journal.sqlite3" "$pg_url"
  sleep 1 # the forwarder's connection has ended; its process is reaped
  echo "server CPU: $(awk -v a="$ticks" -v b="$(pg_server_ticks)" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.2f s", (b - a) / hz }')"
  echo "machine load average (1, 5, 15 min) after: $(cut -d' ' -f1-3 /proc/loadavg)"
}

# Before main's output goes into the pipe to tee, which would otherwise wait for the server.
pg_start "$pg_work"
main > >(tee "$work/results")
wait $!
cp "$work/results" "$out"
echo "written to $out" >&2
