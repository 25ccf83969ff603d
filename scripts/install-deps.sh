#!/usr/bin/env bash
# Installs every Debian 12 package tavrik needs to build, run and test. Idempotent, quiet when all
# packages are present, uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache git
  libfltk1.3-dev libopencv-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libcairo2-dev librsvg2-dev librsvg2-bin
  libpulse-dev pulseaudio pulseaudio-utils
  libfftw3-dev libircclient-dev libcjson-dev libcurl4-openssl-dev libmagic-dev
  libx11-dev libxext-dev libxcomposite-dev libxfixes-dev libxtst-dev libxft-dev libxinerama-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11-utils x11-xserver-utils xdotool openbox imagemagick
  nginx-light libnginx-mod-rtmp ngircd socat fonts-dejavu-core procps openssl jq
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# nginx and ngircd are started only by the tests with their own configurations.
if command -v systemctl >/dev/null 2>&1; then
  $SUDO systemctl disable --now nginx >/dev/null 2>&1 || true
  $SUDO systemctl disable --now ngircd >/dev/null 2>&1 || true
fi
$SUDO pkill -x nginx >/dev/null 2>&1 || true
$SUDO pkill -x ngircd >/dev/null 2>&1 || true
