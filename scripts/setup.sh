#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only the missing
# ones), then configures and builds kalvent into build/ (or $KALVENT_BUILD_DIR)
# with $KALVENT_JOBS parallel jobs (default: every core).
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KALVENT_BUILD_DIR:-$top/build}

# What building and running the programs needs (scripts/run.sh asks only for
# these, with KALVENT_SETUP=run) ...
packages=(
  cmake g++ make pkg-config
  libncurses-dev libsdl2-dev libpng-dev zlib1g-dev
  libshp-dev  # shapefiles, read by the drawing family
  console-setup-linux  # the console fonts that text on the graphics screen is drawn in
  ncurses-base  # the terminfo entries the programs draw with
  libssl-dev liblz4-dev  # the browsers' bookmark files: Chromium's checksums, Firefox's .jsonlz4
)
# ... and what the tests, benchmarks, fuzzers and packages need besides.
if [[ ${KALVENT_SETUP:-test} != run ]]; then
  packages+=(
    googletest libgtest-dev libbenchmark-dev
    tmux hyperfine time
    man-db file dpkg-dev lintian  # the package test: man, dpkg-shlibdeps for CPack, lintian
    python3-dbfread python3-dbf gdal-bin  # other readers of the tables we write; the drawing benchmark
    xvfb xdotool libx11-dev  # the drawing window's test: a virtual display, keys, screenshots
    gmt-gshhg-low            # coastlines for the drawing converter
    clang libclang-rt-14-dev  # libFuzzer, for fuzz/run-all.sh
    shapelib  # shpcreate and shpadd: the drawing fuzzer's shapefile seeds
    lz4 jq  # the tests unpack .jsonlz4 with lz4; the benchmark runs jq beside kalvent
    acl  # setfacl and getfacl: --in-place keeps a file's ACL entries
  )
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "kalvent setup: these Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root:  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "kalvent setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S "$top" -B "$build_dir" "$@" >/dev/null
cmake --build "$build_dir" -j "${KALVENT_JOBS:-$(nproc)}"
