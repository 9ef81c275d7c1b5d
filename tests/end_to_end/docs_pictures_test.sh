#!/usr/bin/env bash
# The pictures in docs/ are what the programs show now: made afresh by
# scripts/docs_pictures.sh and compared byte for byte.
#   docs_pictures_test.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1 source=$2 work=$3
rm -rf "$work"
KALVENT_BUILD_DIR=$build "$source/scripts/docs_pictures.sh" "$work" >/dev/null
status=0
for picture in "$work"/*.png; do
  name=$(basename "$picture")
  if ! cmp -s "$picture" "$source/docs/$name"; then
    echo "docs/$name differs from the program's screen; run scripts/docs_pictures.sh" >&2
    status=1
  fi
done
exit $status
