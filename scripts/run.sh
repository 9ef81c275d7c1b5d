#!/usr/bin/env bash
# Sets up, builds and runs kalvent in a scratch folder that holds a sample
# bookmark export, so the pick list has something to show.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KALVENT_BUILD_DIR:-$top/build}
KALVENT_SETUP=run "$top/scripts/setup.sh" -DKALVENT_TESTS=OFF
demo="$build_dir/demo"
mkdir -p "$demo"
cp -n "$top"/examples/*.HTM "$demo"/ 2>/dev/null || true
cd "$demo"
exec "$build_dir/kalvent" "$@"
