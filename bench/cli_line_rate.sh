#!/usr/bin/env bash
# Line-rate benchmark of vexlon-cli: the automatic run (blank check, program, verify) of a 64-KB
# part on eight and on one simulated unit, with vexlon-sim carrying bytes no faster than the
# real line (1,000,000 baud, 11 bit times a byte). Compares the run's wall time with the time
# the line itself needs for the bytes it carried, and eight units with one. The eight-unit run is
# also made with the simulator modelling USB serial adapters (62-byte packets towards the host)
# whose latency timer is 16 ms, the adapters' default, and 1 ms, what the host asks for.
#
# Usage: bench/cli_line_rate.sh [BUILD_FOLDER]   (default build/; nothing is built here)
# RUNS=N sets the runs per case (default 5); the median run counts.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-5}
byte_us=11 # 8 data bits, no parity, 2 stop bits, start bit at 1,000,000 baud
# shellcheck source=line_rate_setup.sh
. "$(dirname "$0")/line_rate_setup.sh"

# The most bytes any unit carried each way, from the simulator's own count at its stop.
sim_bytes() {  # from|to
  local field=$([ "$1" = from ] && echo 5 || echo 11)
  awk -v f="$field" '/carried/ { if ($f > m) m = $f } END { print m + 0 }' "$work/sim.out"
}

json_number() {  # NAME FILE
  grep -o "\"$1\":[0-9.]*" "$2" | head -1 | cut -d: -f2
}

# The identification exchange of the device search happens before the run; a run that the
# image gate stops after it tells how many bytes it takes.
start_sim 1
(cd "$work" && "$cli" auto --serial-table units.table > /dev/null 2>&1) || true
stop_sim
ident_from=$(sim_bytes from)
ident_to=$(sim_bytes to)

# One run; appends "run_seconds cpu_seconds wall_seconds from_bytes to_bytes" to FILE.
run_once() {  # UNITS FILE [LATENCY_MS]
  start_sim "$1" "${3:-0}"
  local rc=0
  # In the scratch folder, where the program leaves its run log.
  (cd "$work" && /usr/bin/time -f "%U %S %e" -o time "$cli" auto --chip "$part" \
    --file image.hex --serial-table units.table --json > cli.out 2> cli.err) || rc=$?
  stop_sim
  local ok
  ok=$(json_number ok "$work/cli.out")
  if [ "$rc" != 0 ] || [ "$ok" != "$1" ]; then
    echo "run on $1 units failed (exit $rc, $ok good):" >&2
    cat "$work/cli.err" >&2
    exit 1
  fi
  read -r user sys wall < "$work/time"
  echo "$(json_number runSeconds "$work/cli.out") $(awk -v u="$user" -v s="$sys" \
    'BEGIN { print u + s }') $wall $(sim_bytes from) $(sim_bytes to)" >> "$2"
}

median() {  # COLUMN FILE
  sort -g -k"$1","$1" "$2" | awk -v c="$1" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

load_before=$(load)
for units in 8 1; do
  : > "$work/runs.$units"
  for _ in $(seq "$runs"); do run_once "$units" "$work/runs.$units"; done
done
for latency in 16 1; do
  : > "$work/runs.8-$latency"
  for _ in $(seq "$runs"); do run_once 8 "$work/runs.8-$latency" "$latency"; done
done

# Line time of a case, from its median byte counts. One request is in flight per unit and a
# reply follows its request, so the line carries the two directions one after the other.
# vexlon-sim gives its units no flash operation times, so nothing is added for them.
line_time() {  # CASE (the runs file's suffix)
  local from=$(($(median 4 "$work/runs.$1") - ident_from))
  local to=$(($(median 5 "$work/runs.$1") - ident_to))
  awk -v b=$((from + to)) -v us=$byte_us 'BEGIN { printf "%.4f", b * us / 1e6 }'
}

# The frame sizes of the protocol, without escapes: a request frame is 0xC0, header 8, payload,
# check 2, 0xC0 and five 0xFF; a reply frame has no 0xFF behind it. Blank check and reads send a
# 208-byte payload, programming 64 parameter bytes and a 4096-byte block; 17 short requests
# (blank check, 16 reads), 16 programming requests, 17 status replies, 16 data replies.
nominal_from=$(((2 + 8 + 208 + 2 + 5) * 17 + (2 + 8 + 4160 + 2 + 5) * 16))
nominal_to=$(((2 + 8 + 1 + 2) * 17 + (2 + 8 + 4096 + 2) * 16))

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

line8=$(line_time 8)
line1=$(line_time 1)
run8=$(median 1 "$work/runs.8")
run1=$(median 1 "$work/runs.1")

echo "vexlon-cli auto, 64-KB part ($part); vexlon-sim paced: 1,000,000 baud, $byte_us us a byte"
echo "USB adapter latency timer of vexlon-sim: 0 (none) unless its row names 16 or 1 ms"
echo "runs per case: $runs; medians, with the run time's min..max in brackets"
echo "machine load average (1, 5, 15 min) before the runs: $load_before, after: $(load)"
echo
echo "bytes on the line per unit in the run (1 unit; the device search's identification"
echo "exchange of $ident_from + $ident_to bytes taken off):"
echo "  host to unit  $(($(median 4 "$work/runs.1") - ident_from)) (frame sizes without escapes: $nominal_from)"
echo "  unit to host  $(($(median 5 "$work/runs.1") - ident_to)) (frame sizes without escapes: $nominal_to)"
echo "  simulated flash operation time: 0 (vexlon-sim's units take none)"
echo
printf '%-13s %-9s %-24s %-9s %-14s %s\n' units "line s" "run s [min..max]" run/line \
  "CLI CPU s" "CLI process wall s"
for case in 8 1 8-16 8-1; do
  f=$work/runs.$case
  line=$(line_time "$case")
  span="$(median 1 "$f") [$(cut -d' ' -f1 "$f" | sort -g | head -1)..$(cut -d' ' -f1 "$f" |
    sort -g | tail -1)]"
  label=$(echo "$case" | sed 's/^8-\(.*\)/8 at \1 ms/')
  printf '%-13s %-9s %-24s %-9s %-14s %s\n' "$label" "$line" "$span" \
    "$(ratio "$(median 1 "$f")" "$line")" "$(median 2 "$f")" "$(median 3 "$f")"
done
echo
echo "run time / line time, 8 units: $(ratio "$run8" "$line8") (target <= 1.05)"
echo "run time / line time, 1 unit:  $(ratio "$run1" "$line1") (target <= 1.05)"
echo "8 units / 1 unit:              $(ratio "$run8" "$run1") (target <= 1.05)"
echo "run time / line time, 8 units, adapter latency timer 16 ms:" \
  "$(ratio "$(median 1 "$work/runs.8-16")" "$(line_time 8-16)")"
echo "run time / line time, 8 units, adapter latency timer 1 ms: " \
  "$(ratio "$(median 1 "$work/runs.8-1")" "$(line_time 8-1)") (target <= 1.05)"
echo "CLI CPU seconds (user + system, whole process with start-up and device search):"
echo "  8 units $(median 2 "$work/runs.8") s, 1 unit $(median 2 "$work/runs.1") s;" \
  "CPU / run time, 8 units: $(ratio "$(median 2 "$work/runs.8")" "$run8")"
