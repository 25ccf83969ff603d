#!/usr/bin/env bash
# What a "Standalone Display" window costs: the program shows a 1280x720 30 fps clip twice under the
# test services, once as it is and once with the clip's Standalone window opened (by its panel button)
# and sized 960x540 (a second, blank source makes the panel offer the button). Reported per run: the frame cycle's mean and cycles per second (TAVRIK_CYCLE_TIMES)
# and the process's processor time per second of running; then the ratios of the second run to the first.
# Usage: bench/standalone_cost.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
exec tests/harness/with_services.sh bash -c '
  seconds=$1
  root=$PWD
  work=$(mktemp -d)
  trap "rm -rf $work" EXIT
  ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=1280x720:r=30:d=30 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$work/clip.mp4"
  cpu_ticks() { awk "{print \$14 + \$15}" /proc/$1/stat; }
  run() {  # $1: 1 to open the Standalone window
    dir=$(mktemp -d -p "$work")
    cd "$dir"
    TAVRIK_CYCLE_TIMES=1 TAVRIK_WIDGET_DUMP=dump.txt "$root/build/src/tavrik" --no_scan --no_placard \
      --retain_commands --width=1280 --height=720 --source="$work/clip.mp4" --source=blank:// >out.txt 2>err.txt &
    pid=$!
    sleep 5
    if [ "$1" = 1 ]; then
      place=$(grep "^Standalone Display|" dump.txt | tail -1 | cut -f3)
      read -r x y w h <<<"$place"
      xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
      sleep 1
      standalone=$(xdotool search --name "^Standalone\$" | head -1)
      xdotool windowsize "$standalone" 960 540
      sleep 1
    fi
    skip=$(grep -c "^cycle " out.txt || true)
    before=$(cpu_ticks $pid)
    sleep "$seconds"
    after=$(cpu_ticks $pid)
    kill $pid; wait $pid 2>/dev/null || true
    grep "^cycle " out.txt | awk "{print \$2}" | tail -n +$((skip + 1)) |
      awk -v s="$seconds" -v cpu=$((after - before)) -v hz="$(getconf CLK_TCK)" "
        { sum += \$1 } END { printf \"%d %.1f %.3f %.3f\n\", NR, NR / s, sum / NR / 1000, cpu / hz / s }"
    cd "$root"
  }
  read -r n0 rate0 mean0 cpu0 <<<"$(run 0)"
  read -r n1 rate1 mean1 cpu1 <<<"$(run 1)"
  awk -v n0=$n0 -v r0=$rate0 -v m0=$mean0 -v c0=$cpu0 -v n1=$n1 -v r1=$rate1 -v m1=$mean1 -v c1=$cpu1 "BEGIN {
    printf \"without Standalone: %d cycles, %.1f per second, mean cycle %.2f ms, processor %.0f%% of a core\n\", n0, r0, m0, c0 * 100
    printf \"with Standalone:    %d cycles, %.1f per second, mean cycle %.2f ms, processor %.0f%% of a core\n\", n1, r1, m1, c1 * 100
    printf \"ratios: mean cycle %.2fx, processor time %.2fx\n\", m1 / m0, c1 / c0 }"
' _ "$seconds"
