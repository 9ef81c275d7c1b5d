#!/usr/bin/env bash
# Times the record door on the 1 000 000-record table of make_table.py
# against peers over the same file, in one hyperfine run: records() with
# each deletion flag and one text field, and with every field's text, and
# get() of each record, against python3-dbfread (raw and decoded); then
# `kalvent-dbf csv` against `ogr2ogr -f CSV`.
# Usage: bench/dbase_door_bench.sh [build dir]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$top/build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$top/bench/make_table.py" 1000000 T.DBF
door="$build/bench/dbase_door_bench"
"$door" records T.DBF
hyperfine --warmup 1 --runs 5 --export-markdown door.md \
  -n "records() flag + one text" "$door records T.DBF" \
  -n "records() flag + every text" "$door records-all T.DBF" \
  -n "get() of each record" "$door get T.DBF" \
  -n "dbfread raw=True" "/usr/bin/python3 $top/bench/dbfread_raw.py T.DBF" \
  -n "dbfread decoded" "/usr/bin/python3 $top/bench/dbfread_decoded.py T.DBF" \
  -n "kalvent-dbf csv" "$build/kalvent-dbf csv T.DBF > out.csv 2>/dev/null" \
  -n "ogr2ogr -f CSV" "rm -f ogr.csv; ogr2ogr -f CSV ogr.csv T.DBF"
cat door.md
