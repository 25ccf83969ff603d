#!/usr/bin/env bash
# Frame cycle timing while a chat source receives 100 messages a second from a private chat server,
# against the same window showing a dynamic text. Runs bench/cycle_time.sh twice.
# Usage: bench/chat_cycle_time.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
port=16667
while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
cat >"$work/ngircd.conf" <<CONF
[Global]
  Name = bench.test
  Info = bench server
  AdminInfo1 = bench
  AdminInfo2 = 127.0.0.1
  AdminEMail = nobody@bench.test
  Listen = 127.0.0.1
  Ports = $port
  PidFile = $work/ngircd.pid
  MotdFile = $work/motd
[Limits]
  MaxPenaltyTime = 0
  MaxConnectionsIP = 0
[Options]
  PAM = no
  Ident = no
  DNS = no
CONF
touch "$work/motd"
ngircd -n -f "$work/ngircd.conf" >"$work/ngircd.log" 2>&1 &
sleep 1
# The talker: joins #bench and says 100 lines a second until killed.
cat >"$work/talk.py" <<'PY'
import socket, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(b"NICK talker\r\nUSER talker 0 * :talker\r\n")
time.sleep(1)
s.sendall(b"JOIN #bench\r\n")
time.sleep(1)
n = 0
s.setblocking(False)
while True:
    n += 1
    s.sendall(("PRIVMSG #bench :message number %d of the benchmark talker\r\n" % n).encode())
    try:
        data = s.recv(65536)
        for line in data.split(b"\r\n"):
            if line.startswith(b"PING"):
                s.sendall(b"PONG" + line[4:] + b"\r\n")
    except BlockingIOError:
        pass
    time.sleep(0.01)
PY
python3 "$work/talk.py" "$port" &
address=$(printf 'irc://127.0.0.1\n%s\nviewer\n\n#bench' "$port")
echo "reference (dynamic text):"
WARMUP=3 bench/cycle_time.sh "$seconds" --width=1920 --height=1080 "--source=dynamic://reference text" | tail -1
echo "chat at 100 messages a second:"
WARMUP=3 bench/cycle_time.sh "$seconds" --width=1920 --height=1080 "--source=$address" | tail -1
