#!/usr/bin/env bash
# What production records cost a line: vexlon-cli auto of a 64-KB part on eight paced simulated
# units (1,000,000 baud), alternately without records (--no-records) and with them, and the
# ratio of the medians of the run time (the JSON's runSeconds) and of the whole process's wall
# time. The whole process is what a line script pays every cycle: with records it opens the
# journal and checks its schema, looks up the job's serial-number continuity, and writes and
# closes the journal; a second case adds the look-up of the channels' failures in a row
# (--hold-after 3); with RECORDS_URL a third starts the forwarder and stops it once the run's
# records are shipped. The target for the run time is 1.02 at most.
#
# Usage: bench/records_line_rate.sh [BUILD_FOLDER]   (default build/; nothing is built here)
# RUNS=N sets the runs per case (default 7).
# JOURNAL=FILE runs with records against that journal (e.g. one of records_bench's million
#   records, station line-3), which grows by the runs' records; default: a fresh one.
# RECORDS_URL=postgresql://... adds the case with the forwarder shipping to that database,
#   from SHIPPED_JOURNAL (default: a fresh one), whose earlier records it should hold already,
#   so that each run ships its own records only.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-7}
# shellcheck source=line_rate_setup.sh
. "$(dirname "$0")/line_rate_setup.sh"
journal=${JOURNAL:-$work/production.sqlite3}
records_url=${RECORDS_URL:-}
shipped_journal=${SHIPPED_JOURNAL:-$work/shipped.sqlite3}
start_sim 8

# One run; appends "run_seconds process_wall_seconds process_cpu_seconds" to FILE.
run_once() { # FILE [OPTIONS...]
  local out=$1
  shift
  local began ended rc=0
  began=$(date +%s%N)
  # bash's time keyword: the child's user and system time, without a tool of its own.
  (cd "$work" && TIMEFORMAT='%3U %3S' && { time "$cli" auto --chip "$part" --file image.hex \
    --serial-table units.table --station line-3 --sn-start 0x1000 --sn-advance on --json \
    "$@" > cli.out 2> cli.err; } 2> time) || rc=$?
  ended=$(date +%s%N)
  if [ "$rc" != 0 ] || ! grep -q '"ok":8' "$work/cli.out"; then
    echo "run failed (exit $rc): $*" >&2
    cat "$work/cli.err" >&2
    exit 1
  fi
  echo "$(grep -o '"runSeconds":[0-9.]*' "$work/cli.out" | cut -d: -f2)" \
    "$(awk -v a="$began" -v b="$ended" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')" \
    "$(awk '{ printf "%.3f", $1 + $2 }' "$work/time")" >> "$out"
}

median() { # COLUMN FILE
  sort -g -k"$1","$1" "$2" | awk -v c="$1" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}
spread() { # COLUMN FILE
  echo "[$(sort -g -k"$1","$1" "$2" | awk -v c="$1" '{ printf "%s%s", (NR > 1 ? " " : ""), $c }')]"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
count() { sqlite3 -readonly "$1" 'SELECT count(*) FROM results' 2> /dev/null || echo 0; }

cases="off on hold"
[ -n "$records_url" ] && cases="off on hold shipped"
records_before=$(count "$journal")
shipped_before=$(count "$shipped_journal")
load_before=$(load)
for _ in $(seq "$runs"); do
  for c in $cases; do
    case $c in
      off) run_once "$work/off" --no-records ;;
      on) run_once "$work/on" --records-file "$journal" ;;
      hold) run_once "$work/hold" --records-file "$journal" --hold-after 3 ;;
      shipped) run_once "$work/shipped" --records-file "$shipped_journal" \
        --records-url "$records_url" ;;
    esac
  done
done
load_after=$(load)
records_after=$(count "$journal")
shipped_after=$(count "$shipped_journal")

echo "vexlon-cli auto, 64-KB part ($part), eight paced vexlon-sim units, serial numbers on;" \
  "$runs runs a case, the cases taken in turn"
echo "machine load average (1, 5, 15 min) before: $load_before, after: $load_after"
echo "  off:     --no-records"
echo "  on:      --records-file JOURNAL"
echo "  hold:    --records-file JOURNAL --hold-after 3"
echo "  JOURNAL held $records_before records before the runs, $records_after after (expected" \
  "$((records_before + runs * 16)))"
if [ -n "$records_url" ]; then
  echo "  shipped: --records-file SHIPPED --records-url URL, a local PostgreSQL that holds the" \
    "earlier records of SHIPPED; $shipped_before records before, $shipped_after after" \
    "(expected $((shipped_before + runs * 8)))"
fi
printf '%-8s %-9s %-12s %-10s %-12s %s\n' case "run s" "process s" "CPU s" "run / off" \
  "process / off"
for c in $cases; do
  printf '%-8s %-9s %-12s %-10s %-12s %s\n' "$c" "$(median 1 "$work/$c")" \
    "$(median 2 "$work/$c")" "$(median 3 "$work/$c")" \
    "$(ratio "$(median 1 "$work/$c")" "$(median 1 "$work/off")")" \
    "$(ratio "$(median 2 "$work/$c")" "$(median 2 "$work/off")")"
done
echo "(medians; run s: the JSON's runSeconds, from the command's start to its last channel's"
echo "end; process s: wall time of the whole vexlon-cli process; CPU s: its user + system time)"
for c in $cases; do
  echo "$c, every run: run s $(spread 1 "$work/$c"); process s $(spread 2 "$work/$c")"
done
echo "records on / off, run time: $(ratio "$(median 1 "$work/on")" "$(median 1 "$work/off")")" \
  "(target: at most 1.02)"
