#!/usr/bin/env bash
# The desktop grab against the ffmpeg command line grabbing the same 1920x1080 display in the same run:
# bench_desktop_grab's per-grab times, then the frame rate of `ffmpeg -f x11grab` (pointer drawn, as
# ours) reading as fast as it can, with and without conversion to RGBA.
# Usage: bench/desktop_grab_vs_ffmpeg.sh [build folder (build)] [frames for ffmpeg (600)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
frames=${2:-600}
exec tests/harness/with_services.sh bash -c '
  build=$1 frames=$2
  "$build/bench/bench_desktop_grab" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_filter="DesktopGrab|ReferenceShm" 2>/dev/null
  for pix in bgr0 rgba; do
    start=$(date +%s.%N)
    ffmpeg -nostdin -loglevel error -f x11grab -framerate 1000 -video_size 1920x1080 -i "$DISPLAY" \
      -frames:v "$frames" -pix_fmt $pix -f null - 
    end=$(date +%s.%N)
    awk -v n="$frames" -v s="$start" -v e="$end" -v p="$pix" \
      "BEGIN { t = e - s; printf \"ffmpeg x11grab to %s: %d frames in %.2f s: %.1f frames/s, %.2f ms per frame (start-up included)\n\", p, n, t, n / t, t * 1000 / n }"
  done
' _ "$build" "$frames"
