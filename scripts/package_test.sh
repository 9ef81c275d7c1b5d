#!/usr/bin/env bash
# The Debian packages as a user meets them (run as root, on a machine that
# may be changed: CI's): builds them with CPack, checks them with lintian (no
# error or warning), installs them with apt-get,
# checks `kalvent --version`, the manual pages, the toolkit's pages, the
# static libraries stripped, the tour and the outside program built against
# /usr with find_package and pkg-config, then removes them and checks that
# none of their files is left.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KALVENT_BUILD_DIR:-$top/build}
if [[ $(id -u) -ne 0 ]]; then
  echo "package_test: run as root; it installs and removes the packages" >&2
  exit 1
fi

"$top/scripts/setup.sh" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build_dir" && rm -f ./*kalvent*.deb && cpack -G DEB >/dev/null)
cp "$build_dir"/kalvent_*.deb "$build_dir"/libkalvent-toolkit1_*.deb "$build_dir"/kalvent-dev_*.deb \
  "$work/"
cd "$work"
dpkg-deb --field kalvent_*.deb Depends
# Every error and warning fails; lintian's own notes on running as root do not.
tags=$(lintian --tag-display-limit 0 ./*.deb 2>/dev/null | grep -E '^[EW]: ' || true)
if [[ -n $tags ]]; then
  echo "lintian:" >&2
  echo "$tags" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq ./kalvent_*.deb ./libkalvent-toolkit1_*.deb ./kalvent-dev_*.deb >/dev/null
files=$(dpkg -L kalvent libkalvent-toolkit1 kalvent-dev)

kalvent --version
man -P cat kalvent | grep -q -- '--in-place'
man -w kalvent-draw kalvent-tour kalvent-dbf
kalvent-dbf --version
man -P cat kalvent-tour | grep -q -- '--picture'
# The toolkit's pages with their pictures, and the drawings the tour offers.
test -s /usr/share/doc/kalvent-dev/README.md
test -s /usr/share/doc/kalvent-dev/machine.md
test -s /usr/share/doc/kalvent-dev/menu.png
test -s /usr/share/kalvent/drawings/europe.drw
# Static libraries without their debug information (grep reads it all:
# readelf ended early would fail the pipeline).
archives=$(grep -c '\.a$' <<<"$files")
test "$archives" -eq 2
while read -r archive; do
  if readelf -S --wide "$archive" | grep '\.debug_' >/dev/null; then
    echo "debug information in $archive" >&2
    exit 1
  fi
done < <(grep '\.a$' <<<"$files")
kalvent-tour --picture tour.png --keys '{Esc}' && test -s tour.png
cmake -S "$top/tests/end_to_end/outside" -B outside >/dev/null
cmake --build outside >/dev/null
outside/outside_shared | tail -1
outside/outside_static | tail -1
# shellcheck disable=SC2046
g++ -std=c++20 -o outside_pkg_config "$top/tests/end_to_end/outside/outside_program.cpp" \
  $(pkg-config --cflags --libs kalvent-toolkit)
./outside_pkg_config | tail -1

apt-get remove --purge -y -qq kalvent libkalvent-toolkit1 kalvent-dev >/dev/null
left=0
while read -r file; do
  if [[ -f $file || -L $file ]]; then
    echo "left after removal: $file" >&2
    left=1
  fi
done <<<"$files"
hash -r
if command -v kalvent >/dev/null || ((left)); then exit 1; fi
echo "package_test: the packages install, work and remove cleanly"
