#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and benchmarking need.
# Idempotent: when nothing is missing it does not touch apt at all.
set -euo pipefail

packages=(
  build-essential g++ cmake pkg-config ninja-build
  freeglut3-dev libglew-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri libx11-dev
  libstb-dev libqoi-dev librsvg2-dev libcairo2-dev zlib1g-dev
  libwebp-dev libavif-dev libheif-dev libjxl-dev libtiff-dev liblcms2-dev
  libjpeg62-turbo-dev libpng-dev
  webp libavif-bin libheif-examples libjxl-tools libtiff-tools python3-pil
  librsvg2-bin
  desktop-file-utils appstream dpkg-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  libxrandr-dev libxinerama-dev
  xvfb xauth xdotool xclip x11-utils x11-apps x11-xserver-utils imagemagick openbox wmctrl zenity
  console-data python3 libxtst-dev nsxiv feh strace
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
