#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and running Brivox need, and
# only the ones that are missing. Options add what more a task needs:
#   --test     the package test: dpkg-shlibdeps (dpkg-dev) and the checkers
#              of the installed files (as --package), and the checksum tools
#              whose check files Brivox reads and writes (rhash, b3sum,
#              cksfv; sha256sum, md5sum and b2sum come with coreutils); the window tests'
#              window manager (openbox), real X input (xdotool) and xprop
#              (x11-utils), with which tests/desktop_stress.py sees the
#              manager run; jq, which
#              reads the JSON Lines reports, and GNU parallel and fpart, which
#              the sharded run of scripts/shard-example uses; a private
#              session bus (dbus), gdbus (libglib2.0-bin) and python3-dbus
#              with python3-gi for the notification test's stub server, and
#              systemd's systemd-analyze and systemd-escape for the units;
#              the accessibility bus and pyatspi, which read the window as a
#              screen reader does
#   --clang    the second compiler that CI builds with
#   --fuzz     clang and its runtime libraries, for the fuzz targets
#   --package  packing and checking the .deb and what it installs: dpkg-dev,
#              lintian, appstreamcli, desktop-file-validate, mandoc,
#              licensecheck, and xdg-mime with the MIME database tools
#              (mimetype, which reads the database as desktops do)
#   --screenshots  the tools of scripts/screenshots (python3-pil for the
#              pictures, openbox to frame the windows, xwd from x11-apps to
#              photograph them, xprop from x11-utils to see the manager run)
#   --bench    the tools and peer programs of the speed comparisons
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev
          libbenchmark-dev libcli11-dev libncurses-dev tmux
          libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-dejavu-core xvfb
          librsvg2-bin libssl-dev libxxhash-dev libsqlite3-dev libatk1.0-dev libatk-bridge2.0-dev)
for option in "$@"; do
  case "$option" in
    --test) packages+=(rhash b3sum cksfv openbox xdotool x11-utils jq parallel fpart
                       dbus dbus-bin libglib2.0-bin python3-dbus python3-gi systemd
                       at-spi2-core python3-pyatspi) ;&
    --package)
      packages+=(dpkg-dev lintian appstream desktop-file-utils mandoc licensecheck
                 shared-mime-info xdg-utils libfile-mimeinfo-perl) ;;
    --screenshots) packages+=(python3-pil xdotool openbox x11-apps x11-utils) ;;
    --clang) packages+=(clang) ;;
    --fuzz) packages+=(clang libclang-rt-dev) ;;
    --bench) packages+=(hyperfine rhash p7zip-full coreutils linux-perf valgrind time python3 hashdeep b3sum xxhash) ;;
    *) echo "usage: scripts/setup.sh [--test] [--clang] [--fuzz] [--package] [--screenshots] [--bench]" >&2; exit 2 ;;
  esac
done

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
