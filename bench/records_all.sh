#!/usr/bin/env bash
# Every benchmark of the production records, on one journal of a million records made once in
# the run (making it takes minutes): what a record costs the journal at the current schema
# (bytes, CPU), the vexlon-cli queries over it, bringing journals of each older schema holding
# the same records to the current one, and what keeping records costs a line's automatic run
# and its whole vexlon-cli process against the full journal, with and without the forwarder to
# a local PostgreSQL server of the benchmark's own. The results go to bench/results/records.txt
# with the machine's load before and after each part: on a shared machine the wall times carry
# the wait for a core, which the CPU times do not.
#
# Usage: bench/records_all.sh [BUILD_FOLDER]   (default build/; nothing is built here)
# RECORDS=N records in the journal (default 1000000); RUNS=N runs of each timed command
# (default 7); OUT=FILE the results file (default bench/results/records.txt).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
records=${RECORDS:-1000000}
runs=${RUNS:-7}
out=${OUT:-$here/results/records.txt}
bench=$build/bench/records_bench
cli=$build/src/cli/vexlon-cli
for tool in "$bench" "$build/bench/records_forward_bench" "$cli" "$build/sim/vexlon-sim"; do
  [ -x "$tool" ] || { echo "missing $tool: build the project first" >&2; exit 2; }
done
command -v sqlite3 > /dev/null || { echo "sqlite3 is needed" >&2; exit 2; }

# shellcheck source=pg_server.sh
. "$here/pg_server.sh"
work=$(mktemp -d)
pg_work=$(mktemp -d)
cleanup() {
  pg_stop
  rm -rf "$work" "$pg_work"
}
trap cleanup EXIT
journal=$work/journal.sqlite3

load() { cut -d' ' -f1-3 /proc/loadavg; }
loads() { echo "(load average 1, 5, 15 min: before $1, after $(load))"; }

# Runs a command once; appends "wall_seconds cpu_seconds output_lines" to FILE.
measure() { # FILE COMMAND...
  local file=$1 began ended
  shift
  began=$(date +%s%N)
  # bash's time keyword: the child's user and system time, without a tool of its own.
  { TIMEFORMAT='%3U %3S' && time "$@" > "$work/query.out" 2> "$work/query.err"; } 2> "$work/time" ||
    { cat "$work/query.err" >&2; exit 1; }
  ended=$(date +%s%N)
  echo "$(awk -v a="$began" -v b="$ended" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')" \
    "$(awk '{ printf "%.3f", $1 + $2 }' "$work/time")" "$(wc -l < "$work/query.out")" >> "$file"
}
median() { # COLUMN FILE
  sort -g -k"$1","$1" "$2" | awk -v c="$1" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}
span() { # COLUMN FILE
  sort -g -k"$1","$1" "$2" | awk -v c="$1" 'NR == 1 { a = $c } { b = $c } END { print a ".." b }'
}

queries() {
  local name file before
  for name in yield records; do
    file=$work/query.$name
    : > "$file"
    before=$(load)
    for _ in $(seq "$runs"); do
      if [ "$name" = yield ]; then
        measure "$file" "$cli" yield --records-file "$journal"
      else
        measure "$file" "$cli" records --since 1h --format csv --records-file "$journal"
      fi
    done
    if [ "$name" = yield ]; then
      echo "vexlon-cli yield (all records):"
    else
      echo "vexlon-cli records --since 1h --format csv:"
    fi
    echo "  wall $(median 1 "$file") s [$(span 1 "$file")], CPU $(median 2 "$file") s" \
      "[$(span 2 "$file")], $(median 3 "$file") lines out;"
    echo "  medians of $runs runs, [min..max] $(loads "$before")"
  done
}

main() {
  local before
  echo "Production records benchmarks, $(date -u +%Y-%m-%d), made by bench/records_all.sh"
  echo "machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')),"
  echo "shared with other builds and tests while this ran: the wall times include the wait for a"
  echo "core at the load averages given with each part; the CPU times do not."
  echo "machine load average (1, 5, 15 min) at the start: $(load)"
  echo

  echo "== the journal at the current schema: $records records of eight units over thirty days,"
  echo "   1 in 23 failed, downloads, blank checks, reads and interruptions among the automatic"
  echo "   runs, written by records_bench =="
  before=$(load)
  "$bench" "$journal" "$records"
  loads "$before"
  echo

  echo "== vexlon-cli queries over the same journal (whole process: start-up, opening, query) =="
  queries
  echo

  echo "== bringing journals of the older schemas, each holding the same records, to the current"
  echo "   schema (opening for writing, as the first run of a newer program does) =="
  before=$(load)
  "$bench" --migrations "$journal"
  loads "$before"
  echo

  echo "== the journal shipped to a local PostgreSQL server (the set-up of the case \"shipped\""
  echo "   below, whose central database then holds the journal's records) =="
  echo "$("$pg_bin/postgres" --version), Unix socket."
  echo "The forwarder's check for serial numbers programmed twice is planned, for a batch whose"
  echo "sequence numbers lie beyond the table's statistics, as a nested loop over all the job's"
  echo "records for each record shipped, which makes shipping a backlog quadratic in the records"
  echo "already there; the set-up ships with nested loops off, then gives the server its defaults"
  echo "back and analyzes the tables, as autovacuum does on a server in use."
  before=$(load)
  cp "$journal" "$work/shipped.sqlite3"
  pg_sql "ALTER SYSTEM SET enable_nestloop = off" && pg_sql "SELECT pg_reload_conf()" > /dev/null
  "$build/bench/records_forward_bench" "$work/shipped.sqlite3" "$pg_url"
  pg_sql "ALTER SYSTEM RESET enable_nestloop" && pg_sql "SELECT pg_reload_conf()" > /dev/null
  pg_sql "ANALYZE"
  loads "$before"
  echo

  echo "== records on and off: eight paced units, against the journal of $records records =="
  JOURNAL=$journal SHIPPED_JOURNAL=$work/shipped.sqlite3 RECORDS_URL=$pg_url RUNS=$runs \
    "$here/records_line_rate.sh" "$build"
  echo
  echo "machine load average (1, 5, 15 min) at the end: $(load)"
}

# Before main's output goes into the pipe to tee, which would otherwise wait for the server.
pg_start "$pg_work"
main > >(tee "$work/results")
wait $!
cp "$work/results" "$out"
echo "written to $out" >&2
