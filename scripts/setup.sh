#!/usr/bin/env bash
# Installs the Debian packages that building and testing Brivox need, and only
# the ones that are missing. With --bench it adds the tools and peer programs
# that the side-by-side speed comparison runs.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev
          libbenchmark-dev libcli11-dev libncurses-dev tmux
          libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-dejavu-core xvfb)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(hyperfine rhash p7zip-full coreutils linux-perf valgrind time python3)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
