#!/usr/bin/env bash
# Start-up to the first frame with 16 sources (12 generated, 4 media files) given by --load= of a setup
# file, beside the same sources given by --source= options in the same run; then both again with
# --no_audio_scan, since opening the sound devices waits for their first data for a time that varies
# from run to run by more than the whole cost of reading the setup.
# Usage: bench/setup_startup_time.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
sources=()
for i in 0 1 2 3; do
  ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p "$files/media$i.mp4"
done
for i in $(seq 0 11); do
  case $((i % 3)) in
    0) sources+=("blank://$((i * 20)),0,0,255") ;;
    1) sources+=("clock://") ;;
    2) sources+=("dynamic://Source $i %s") ;;
  esac
done
for i in 0 1 2 3; do sources+=("media$i.mp4"); done
{
  printf '{\n\t"Cameras": [\n'
  for k in "${!sources[@]}"; do
    [ "$k" -gt 0 ] && printf ',\n'
    printf '\t\t{"path": "%s", "width": 640, "height": 360}' "${sources[$k]}"
  done
  printf '\n\t]\n}\n'
} > "$files/setup.json"
args=()
for s in "${sources[@]}"; do args+=("--source=$s"); done
for scan in "" "--no_audio_scan"; do
  echo "--load= of 16 sources ${scan:-(sound devices scanned)}:"
  FILES="$files" bench/startup_time.sh "$runs" --width=640 --height=360 $scan --load=setup.json
  echo "the same 16 sources by --source= ${scan:-(sound devices scanned)}:"
  FILES="$files" bench/startup_time.sh "$runs" --width=640 --height=360 $scan "${args[@]}"
done
