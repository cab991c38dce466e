#!/usr/bin/env bash
# The forwarder against a local PostgreSQL: a server of its own (pg_server.sh) at its default
# settings, a journal of RECORDS records (default 100000) made by records_bench, and the rate
# at which the forwarder ships them, with the forwarder's and the server's CPU time. The target
# is at least 5,000 records/s. The results go to bench/results/records_forward.txt (OUT=FILE
# for another), with the machine's load before and after.
#
# TLS=1: the server also listens on 127.0.0.1 with TLS only there, its certificate self-made,
# and the forwarder ships over TCP with sslmode=verify-full against that certificate.
# NESTLOOP=off: the server plans without nested loops while the backlog ships, for comparison
# (records_all.sh ships its set-up the same way). A backlog shipped into a central table without
# statistics was planned as a nested loop over all the records for each record shipped, until
# the forwarder made the statistics of a young table anew as it grows.
#
# Usage: [TLS=1] [NESTLOOP=off] bench/records_forward.sh [BUILD_FOLDER]
#        (default build/; nothing is built here)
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
  echo "command: TLS=${TLS:-} NESTLOOP=${NESTLOOP:-} bench/records_forward.sh, RECORDS=$records"
  echo "$records records of records_bench, shipped to a local PostgreSQL"
  if [ "${TLS:-}" = 1 ]; then
    echo "($("$pg_bin/postgres" --version)) over TCP on 127.0.0.1 with TLS, verify-full against the"
    echo "server's self-made certificate ($(openssl version | cut -d' ' -f1-2))"
  else
    echo "($("$pg_bin/postgres" --version)) over its Unix socket"
  fi
  if [ "${NESTLOOP:-}" = off ]; then
    echo "server settings: the defaults, but enable_nestloop = off"
  else
    echo "server settings: the defaults"
  fi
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
if [ "${TLS:-}" = 1 ]; then pg_tls; fi
if [ "${NESTLOOP:-}" = off ]; then
  pg_sql "ALTER SYSTEM SET enable_nestloop = off" && pg_sql "SELECT pg_reload_conf()" > /dev/null
fi
main > >(tee "$work/results")
wait $!
cp "$work/results" "$out"
echo "written to $out" >&2
