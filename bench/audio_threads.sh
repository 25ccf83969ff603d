#!/usr/bin/env bash
# CPU used by the audio threads of a running tavrik: the mixer's record and play threads and the
# sound server connections' main-loop threads, over a given time, idle (nothing recorded or
# monitored) and while monitoring. Run under the test services:
#   tests/harness/with_services.sh bench/audio_threads.sh [seconds] [tavrik options]
set -euo pipefail
seconds=${1:-20}
shift || true
tavrik=${TAVRIK:-$(dirname "$0")/../build/src/tavrik}
work=$(mktemp -d /tmp/tavrik-audio-threads.XXXXXX)
cd "$work"
"$tavrik" --no_scan --no_placard --retain_audio "$@" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do xdotool search --pid $pid --name '^Tavrik$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 2

ticks() {  # user+system clock ticks of the audio threads
  local sum=0
  for task in /proc/$pid/task/*; do
    name=$(cat "$task/comm" 2>/dev/null || true)
    case "$name" in
      tav-record|tav-play|threaded-ml)
        read -r -a f < <(sed 's/^.*) //' "$task/stat")
        sum=$((sum + f[11] + f[12]));;
    esac
  done
  echo $sum
}
measure() {
  local before after
  before=$(ticks); sleep "$seconds"; after=$(ticks)
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "%.2f %% of one core\n", 100 * t / hz / s }'
}
echo -n "idle: "; measure
window=$(xdotool search --pid $pid --name '^Tavrik$' | head -1)
xdotool mousemove --window "$window" 640 12 click 1
sleep 1
echo -n "monitoring: "; measure
