#!/usr/bin/env bash
# Runs the kill loops with the full count of trials: every table change, a
# change of a file with its companion (a table's memo file), a new table, the
# screen images and `kalvent --in-place`, each killed at 200 of its system
# calls (CI runs them with fewer). Not a timing: it reports the trials and
# whether every one left the before or the after state.
# Usage: bench/kill_loops.sh [build dir] [trials]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$top/build}")
export KALVENT_KILL_TRIALS=${2:-200}
status=0
for test in dbase_crash_test create_table_crash_test companion_change_test screen_image_crash_test \
  in_place_crash_test; do
  echo "== $test, $KALVENT_KILL_TRIALS trials a loop"
  if ! (cd "$build/tests" && "./$test" --gtest_brief=1); then status=1; fi
done
exit $status
