#!/usr/bin/env bash
# Times the table routines on generated tables of 80-byte records against
# peers over the same file: FindRecord of the last record's text against
# `grep -c -F`, ReadRecord of every record against python3-dbfread reading
# the raw field bytes; then the peak memory for 100 000 and 1 000 000 records.
# Usage: bench/dbase_bench.sh [path to dbase_bench]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=$(realpath "${1:-$top/build/bench/dbase_bench}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for count in 100000 1000000; do python3 "$top/bench/make_table.py" "$count" "T$count.DBF"; done
text=LAST-RECORD-0xQ

echo "FindRecord finds record $("$bench" find T1000000.DBF 1 "$text"); grep counts $(grep -c -F "$text" T1000000.DBF) line"
hyperfine --warmup 2 --runs 10 --export-markdown find.md \
  -n "dbase_bench find (FindRecord)" "$bench find T1000000.DBF 1 $text" \
  -n "grep -c -F" "grep -c -F $text T1000000.DBF"
cat find.md

"$bench" read T1000000.DBF
hyperfine --warmup 1 --runs 5 --export-markdown read.md --export-json read.json \
  -n "dbase_bench read (ReadRecord)" "$bench read T1000000.DBF" \
  -n "dbfread raw=True" "/usr/bin/python3 $top/bench/dbfread_raw.py T1000000.DBF"
cat read.md
python3 - read.json <<'PY'
import json, sys
for result in json.load(open(sys.argv[1]))["results"]:
    print(f"{result['command']}: {1e6 / result['mean'] / 1e6:.2f} million records/s")
PY

echo
echo "| records | peak resident memory, find | peak resident memory, read |"
echo "|---:|---:|---:|"
peak() { { /usr/bin/time -v "$@" 2>&1 >/dev/null; } | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}'; }
for count in 100000 1000000; do
  echo "| $count | $(peak "$bench" find "T$count.DBF" 1 "$text") KiB | $(peak "$bench" read "T$count.DBF") KiB |"
done
