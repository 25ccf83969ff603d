#!/usr/bin/env bash
# Start-up time to the first drawn frame, under the test services, over several runs. Fixed waits:
# 3 s (2 s, "Starting...", 1 s), and 1 s for the first picture of each capture device or media file
# opened at start. The first frame is drawn when the window is shown.
# Usage: [FILES=dir] bench/startup_time.sh [runs] [extra tavrik options...]
#   FILES: a folder whose contents are copied into the working folder first (e.g. huge shortcut files).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
shift || true
exec tests/harness/with_services.sh bash -c '
  runs=$1; shift
  dir=$(mktemp -d)
  if [ -n "${FILES:-}" ]; then cp -r "$FILES"/. "$dir"/; fi
  cd "$dir"
  for i in $(seq "$runs"); do
    TAVRIK_TRACE_STARTUP=1 "$OLDPWD/build/src/tavrik" --no_scan --no_placard "$@" >out.txt 2>err.txt &
    pid=$!
    for _ in $(seq 200); do grep -qs "first frame" out.txt && break; sleep 0.05; done
    sed -n "s/^Startup: first frame drawn after \(.*\) s$/\1/p" out.txt
    kill $pid; wait $pid 2>/dev/null || true
  done | awk "{ s += \$1; if (\$1 > m) m = \$1; n++ } END { printf \"runs %d  mean %.3f s  max %.3f s\n\", n, s/n, m }"
  rm -rf "$dir"
' _ "$runs" "$@"
