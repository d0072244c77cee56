#!/usr/bin/env bash
# Installs the Debian packages Quorvex needs to build, test and run; does nothing (and asks
# no package server) when every one of them is already present.
set -euo pipefail

packages=(
  g++ clang cmake ninja-build pkg-config ccache
  qt6-base-dev libgl-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libdeflate-dev liblcms2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core
  xvfb xauth
  desktop-file-utils dpkg-dev file
)

# One query for all: the packages dpkg reports as installed. dpkg-query fails when it has
# never heard of one of them, which only means that one is missing.
installed=$( (dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true) |
  awk '$NF == "installed" { print $1 }')
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
