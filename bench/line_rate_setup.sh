# The set-up the line-rate benchmarks share, sourced by them after they set build: the tools,
# a scratch folder in work removed at the end (with the simulator, when one runs), the 64-KB
# image in it, starting and stopping vexlon-sim, and the machine's load.

sim=$build/sim/vexlon-sim
cli=$build/src/cli/vexlon-cli
part=LKS32MC088R8Tx # 64 KB of main flash at address 0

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

# 64 KB of a 256-byte ramp: every byte value occurs, so the frames carry their share of escapes.
srec_cat -generate 0 0x10000 -repeat-data $(seq -s ' ' 0 255) -o "$work/image.hex" -intel

# Paced units on the real line's rate; LATENCY_MS models USB serial adapters (0: none).
start_sim() { # UNITS [LATENCY_MS]
  rm -f "$work/units.table"
  "$sim" --pace --units "$1" --latency-timer "${2:-0}" --table "$work/units.table" \
    > "$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 200); do
    [ -f "$work/units.table" ] && return 0
    sleep 0.01
  done
  echo "vexlon-sim did not start" >&2
  exit 1
}

stop_sim() {
  kill -TERM "$sim_pid"
  wait "$sim_pid" || true
  sim_pid=
}

# Other work on the machine delays every wake-up of the simulator and the program.
load() { cut -d' ' -f1-3 /proc/loadavg 2> /dev/null || echo unknown; }
