#!/usr/bin/env bash
# Runs a command with every service the tests need, private to this run: Xvfb (backing store, no TCP,
# a free display number), openbox, a PulseAudio daemon of its own (null sink, a pipe source fed at
# real-time pace, a pipe sink as default sink) and nginx with its RTMP module on 127.0.0.1.
# Every service is stopped by its process id when the command ends; the command's status is returned.
#
# Exported to the command: DISPLAY, XDG_RUNTIME_DIR, HOME, PULSE_SERVER, TAVRIK_TEST_DIR,
# TAVRIK_PULSE_SINK_FIFO, TAVRIK_RTMP_URL, TAVRIK_RTMP_DIR, TAVRIK_HTTP_URL, TAVRIK_HTTP_DIR.
set -u

WORK=$(mktemp -d /tmp/tavrik-services.XXXXXX)
PIDS=()

stop_all() {
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill "${PIDS[i]}" 2>/dev/null
  done
  for pid in "${PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$WORK"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

wait_for() {  # wait_for <tries of 0.1 s> <command...>
  local tries=$1; shift
  for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# X server on the first free display number.
n=90
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -bs -noreset -nolisten tcp -screen 0 1920x1080x24 >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
export DISPLAY=":$n"
wait_for 100 xdpyinfo || { echo "Error: Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }

openbox >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
wait_for 50 xprop -root _NET_SUPPORTING_WM_CHECK || echo "Warning: openbox did not announce itself" >&2
# Without auto-repeat a key left pressed by a window that vanished cannot type into later tests
# (set after the window manager, which restores the server's keyboard defaults).
xset r off

# PulseAudio, private to this run.
export XDG_RUNTIME_DIR="$WORK/runtime" HOME="$WORK/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export TAVRIK_PULSE_SINK_FIFO="$WORK/sink.fifo"
cat >"$WORK/config.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native
load-module module-null-sink sink_name=null_sink
load-module module-pipe-source source_name=pipe_source file=$WORK/source.fifo format=s16le rate=44100 channels=2
load-module module-pipe-sink sink_name=pipe_sink file=$TAVRIK_PULSE_SINK_FIFO format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes
set-default-sink pipe_sink
set-default-source pipe_source
PA
mkdir -p "$XDG_RUNTIME_DIR/pulse"
pulseaudio -n -F "$WORK/config.pa" --exit-idle-time=-1 --daemonize=no --disallow-exit \
  --log-target=file:"$WORK/pulse.log" >/dev/null 2>&1 &
PIDS+=($!)
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
if wait_for 100 pactl info; then
  # A 440 Hz tone into the pipe source at real-time pace; the fifo exists once the module loaded.
  ffmpeg -nostdin -loglevel error -re -f lavfi -i "sine=frequency=440:sample_rate=44100" -ac 2 \
    -f s16le -y "$WORK/source.fifo" >/dev/null 2>&1 &
  PIDS+=($!)
  # The pipe source reads its fifo only while someone records from it; a feeder held back meanwhile
  # would then catch up faster than real time. A standing reader keeps the tone at real-time pace.
  parec -d pipe_source --raw >/dev/null 2>&1 &
  PIDS+=($!)
else
  echo "Warning: PulseAudio did not start" >&2
  tail -5 "$WORK/pulse.log" >&2
fi

# nginx with RTMP and a plain HTTP server (files from $TAVRIK_HTTP_DIR) on free loopback ports.
port=19350
while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
http_port=18080
while (echo >"/dev/tcp/127.0.0.1/$http_port") 2>/dev/null; do http_port=$((http_port + 1)); done
mkdir -p "$WORK/www"
mkdir -p "$WORK/nginx/logs" "$WORK/rtmp"
# User "me", password "pw" for the protected folder.
echo "me:$(openssl passwd -apr1 pw 2>/dev/null || echo '$apr1$x$x')" >"$WORK/nginx/htpasswd"
chmod 644 "$WORK/nginx/htpasswd"
# nginx workers may run as an unprivileged user: they must reach the recording folder.
chmod 755 "$WORK"
chmod 777 "$WORK/rtmp"
cat >"$WORK/nginx/nginx.conf" <<NGINX
load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
worker_processes 1;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  server {
    listen 127.0.0.1:$http_port;
    root $WORK/www;
    location /private/ { auth_basic "tavrik"; auth_basic_user_file $WORK/nginx/htpasswd; }
  }
}
rtmp {
  server {
    listen 127.0.0.1:$port;
    application live { live on; record all; record_path $WORK/rtmp; record_unique off; }
  }
}
NGINX
nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -g 'daemon off;' >/dev/null 2>&1 &
PIDS+=($!)
export TAVRIK_RTMP_URL="rtmp://127.0.0.1:$port/live" TAVRIK_RTMP_DIR="$WORK/rtmp"
export TAVRIK_HTTP_URL="http://127.0.0.1:$http_port" TAVRIK_HTTP_DIR="$WORK/www"
wait_for 50 bash -c "echo >/dev/tcp/127.0.0.1/$port && echo >/dev/tcp/127.0.0.1/$http_port" ||
  { echo "Warning: nginx did not start" >&2; cat "$WORK/nginx/logs/error.log" >&2; }

export TAVRIK_TEST_DIR="$WORK"
"$@"
status=$?
exit $status
