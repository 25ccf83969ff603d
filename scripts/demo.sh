#!/usr/bin/env bash
# Installs what is missing, builds, makes a sample clip and starts tavrik on a demo that needs no
# camera: a generated clip, a solid colour, the tiles of all sources and the desktop. Runs on the current X display; without one it starts a
# private X server with a window manager and tells how to look at it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
mkdir -p build/demo
clip=build/demo/sample.mp4
if [ ! -s "$clip" ]; then
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=30" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 20 -c:v libx264 -pix_fmt yuv420p \
    -c:a aac -shortest "$clip"
fi
export PATH="$PWD/build/src:$PATH"  # the placard program "intro"
if [ -z "${DISPLAY:-}" ]; then
  echo "No X display: starting a private one (:99) with a window manager."
  Xvfb :99 -bs -nolisten tcp -screen 0 1920x1080x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $wm_pid $xvfb_pid 2>/dev/null' EXIT
  export DISPLAY=:99
  sleep 1
  openbox >/dev/null 2>&1 &
  wm_pid=$!
fi
cd build/demo
exec_args=(--no_scan --source="$PWD/sample.mp4[alias=Sample clip]" --source="blank://40,60,120,255[alias=Blue]"
           --source="all://[alias=All sources]" --record_desktop --width=1280 --height=720)
echo "Starting: tavrik ${exec_args[*]}   (Escape twice to exit)"
../src/tavrik "${exec_args[@]}"
