#!/usr/bin/env bash
# What production records cost an automatic run: vexlon-cli auto of a 64-KB part on eight paced
# simulated units (1,000,000 baud), alternately with records (the SQLite journal) and without
# (--no-records), and the ratio of the median run times. The target is 1.02 at most.
#
# Usage: bench/records_line_rate.sh [BUILD_FOLDER]   (default build/; nothing is built here)
# RUNS=N sets the runs per case (default 7).
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-7}
# shellcheck source=line_rate_setup.sh
. "$(dirname "$0")/line_rate_setup.sh"
start_sim 8

run_once() {  # FILE [OPTIONS...]
  local out=$1
  shift
  (cd "$work" && "$cli" auto --chip "$part" --file image.hex --serial-table units.table --json \
    "$@" > cli.out 2> cli.err) || { cat "$work/cli.err" >&2; exit 1; }
  grep -o '"runSeconds":[0-9.]*' "$work/cli.out" | cut -d: -f2 >> "$out"
}

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

load_before=$(load)
: > "$work/on"
: > "$work/off"
for _ in $(seq "$runs"); do
  run_once "$work/off" --no-records
  run_once "$work/on"
done
records=$("$cli" records --records-file "$work/production.sqlite3" | tail -n +2 | wc -l)

on=$(median "$work/on")
off=$(median "$work/off")
echo "vexlon-cli auto, 64-KB part ($part), eight paced vexlon-sim units; $runs runs each"
echo "machine load average (1, 5, 15 min) before: $load_before, after: $(load)"
echo "run seconds with records off: median $off  [$(sort -g "$work/off" | tr '\n' ' ')]"
echo "run seconds with records on:  median $on  [$(sort -g "$work/on" | tr '\n' ' ')]"
echo "records in the journal: $records (expected $((runs * 8)))"
awk -v a="$on" -v b="$off" 'BEGIN { printf "on / off: %.3f (target: at most 1.02)\n", a / b }'
