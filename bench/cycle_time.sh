#!/usr/bin/env bash
# Frame cycle timing of the running program under the test services: mean and 99th percentile of the
# cycle's own time, and cycles per second, with TAVRIK_CYCLE_TIMES switched on (no rebuild).
# Usage: [WARMUP=s] bench/cycle_time.sh <seconds> <tavrik options...>   (WARMUP: start-up to skip, 5 s)
#   e.g. bench/cycle_time.sh 10 --width=1920 --height=1080 --source=clip1080.mp4
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true
exec tests/harness/with_services.sh bash -c '
  seconds=$1; shift
  dir=$(mktemp -d)
  cd "$dir"
  TAVRIK_CYCLE_TIMES=1 "$OLDPWD/build/src/tavrik" --no_scan --no_placard "$@" >out.txt 2>err.txt &
  pid=$!
  sleep "${WARMUP:-5}"
  skip=$(grep -c "^cycle " out.txt || true)  # start-up waits and the first pictures
  sleep "$seconds"
  kill $pid; wait $pid 2>/dev/null || true
  grep "^cycle " out.txt | awk "{print \$2}" | tail -n +$((skip + 1)) | sort -n | awk -v s="$seconds" "
    { v[NR] = \$1; sum += \$1 }
    END { if (NR == 0) { print \"no cycles\"; exit 1 }
          p = int(NR * 0.99); if (p < 1) p = 1;
          printf \"cycles %d  per second %.1f  mean %.2f ms  p99 %.2f ms  max %.2f ms\n\", NR, NR / s, sum / NR / 1000, v[p] / 1000, v[NR] / 1000 }"
  rm -rf "$dir"
' _ "$seconds" "$@"
