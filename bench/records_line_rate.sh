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
sim=$build/sim/vexlon-sim
cli=$build/src/cli/vexlon-cli
part=LKS32MC088R8Tx

for tool in "$sim" "$cli"; do
  [ -x "$tool" ] || { echo "missing $tool: build the project first" >&2; exit 2; }
done
command -v srec_cat > /dev/null || { echo "srec_cat (package srecord) is needed" >&2; exit 2; }

work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

srec_cat -generate 0 0x10000 -repeat-data $(seq -s ' ' 0 255) -o "$work/image.hex" -intel
"$sim" --pace --units 8 --table "$work/units.table" > "$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 200); do
  [ -f "$work/units.table" ] && break
  sleep 0.01
done

run_once() {  # FILE [OPTIONS...]
  local out=$1
  shift
  (cd "$work" && "$cli" auto --chip "$part" --file image.hex --serial-table units.table --json \
    "$@" > cli.out 2> cli.err) || { cat "$work/cli.err" >&2; exit 1; }
  grep -o '"runSeconds":[0-9.]*' "$work/cli.out" | cut -d: -f2 >> "$out"
}

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

load() { cut -d' ' -f1-3 /proc/loadavg 2> /dev/null || echo unknown; }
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
