#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, headless screens, and the
# end-to-end runs in tmux).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KALVENT_BUILD_DIR:-$top/build}
"$top/scripts/setup.sh" -DKALVENT_TESTS=ON "$@"
ctest --test-dir "$build_dir" --output-on-failure -j "${KALVENT_JOBS:-$(nproc)}"
