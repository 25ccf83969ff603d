#!/usr/bin/env bash
# End-to-end recording cost: the same 1280x720 30 fps clip recorded live by tavrik to H.264 (veryfast)
# and AAC for N seconds, against the ffmpeg command line decoding the clip and encoding the same way,
# run alternately under the test services. Reports CPU seconds, wall time, frames written, the
# audio/video difference of each file, and the CPU ratio tavrik/ffmpeg per recorded second.
# Usage: [TAVRIK_ONLY=1] bench/record_vs_ffmpeg.sh [seconds=60] [rounds=2]
#   TAVRIK_ONLY=1 skips the ffmpeg rounds (for long audio/video drift runs).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
rounds=${2:-2}
exec tests/harness/with_services.sh bash -c '
  seconds=$1 rounds=$2 root=$OLDPWD
  dir=$(mktemp -d)
  cd "$dir"
  # The clip: moving test picture with a tone, a little longer than the take.
  ffmpeg -v error -f lavfi -i "testsrc2=size=1280x720:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
    -t $((seconds + 15)) -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac clip.mp4
  cpu_of() { awk "{print (\$14 + \$15) / $(getconf CLK_TCK)}" /proc/$1/stat; }
  probe() {  # frames, video and audio durations of a file
    local f=$1
    local frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$f")
    local v=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 "$f")
    local a=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$f")
    echo "$frames $v $a"
  }
  for round in $(seq 1 "$rounds"); do
    # tavrik: the clip as the displayed source, the pipe source (selected) as sound, the thumbnail record button.
    rm -f muxed_video_*
    "$root/build/src/tavrik" --no_scan --no_placard --no_audio_scan "--audio_source=pipe_source[alias=Line In]" "--select_audio=Line In" \
      --main_width=1000 --main_height=700 --width=1280 --height=720 --fps=30 --source=clip.mp4 >out.txt 2>err.txt &
    pid=$!
    for i in $(seq 1 100); do
      win=$(xdotool search --pid $pid --name "^Tavrik$" 2>/dev/null | head -1) && [ -n "$win" ] && break
      sleep 0.2
    done
    sleep 5
    xdotool mousemove --window "$win" 165 87 click 1
    start_cpu=$(cpu_of $pid); start=$(date +%s.%N)
    sleep "$seconds"
    xdotool mousemove --window "$win" 165 87 click 1
    end_cpu=$(cpu_of $pid); end=$(date +%s.%N)
    xdotool mousemove --window "$win" 700 350 key Escape sleep 0.3 key Escape
    wait $pid || true
    file=$(ls muxed_video_* | head -1)
    read frames v a < <(probe "$file")
    t_cpu=$(echo "$end_cpu - $start_cpu" | bc -l); t_wall=$(echo "$end - $start" | bc -l)
    printf "tavrik round %d: cpu %.2f s, wall %.2f s, frames %d (%.1f per s), video %.3f s, audio %.3f s, |a-v| %.0f ms\n" \
      "$round" "$t_cpu" "$t_wall" "$frames" "$(echo "$frames / $v" | bc -l)" "$v" "$a" "$(echo "($a - $v) * 1000" | bc -l | tr -d -)"
    t_per=$(echo "$t_cpu / $v" | bc -l)
    [ -n "${TAVRIK_ONLY:-}" ] && continue

    # ffmpeg: the same decode and encode with the encoder settings tavrik uses (veryfast, average bit
    # rate of 24 bits a pixel compressed 1024 times, a key frame every 30 pictures), paced in real time.
    /usr/bin/time -f "%U %S %e" -o time.txt ffmpeg -v error -y -re -i clip.mp4 -t "$seconds" \
      -c:v libx264 -preset veryfast -b:v $((1280 * 720 * 24 * 30 / 1024)) -g 30 -pix_fmt yuv420p \
      -c:a aac -ar 44100 ref.mov
    read u s e < time.txt
    read frames v a < <(probe ref.mov)
    f_cpu=$(echo "$u + $s" | bc -l)
    printf "ffmpeg round %d: cpu %.2f s, wall %.2f s, frames %d, video %.3f s, audio %.3f s\n" "$round" "$f_cpu" "$e" "$frames" "$v" "$a"
    f_per=$(echo "$f_cpu / $v" | bc -l)
    printf "round %d: CPU per recorded second tavrik %.3f s, ffmpeg %.3f s, ratio %.2fx\n" "$round" "$t_per" "$f_per" "$(echo "$t_per / $f_per" | bc -l)"
  done
  cd / && rm -rf "$dir"
' _ "$seconds" "$rounds"
