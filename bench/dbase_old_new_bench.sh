#!/usr/bin/env bash
# The table rows of bench/dbase_bench.sh and bench/dbase_append_bench.sh for
# two builds of dbase_bench side by side in one run: FindRecord of the last
# record's text against `grep -c -F`, ReadRecord of every record against
# python3-dbfread, COUNT appends under one LockTable against `dbase_bench
# floor`, and the same appends each on its own (with runs of 0 records for
# the per-record times) against python3-dbf. bench/paired_runs.py runs every
# command once a round, in turn, old and new next to each other, since this
# machine's speed drifts by more than the differences measured; a ratio is
# the median over the rounds of each round's ratio.
# Usage: bench/dbase_old_new_bench.sh OLD_DBASE_BENCH NEW_DBASE_BENCH [rounds]
#   DBF_COUNT=100000 for as many records on the python3-dbf side as ours
#   (20 000 by default, to keep the rounds short)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
old=$(realpath "$1")
new=$(realpath "$2")
rounds=${3:-30}
count=100000
dbf_count=${DBF_COUNT:-20000}
python=/usr/bin/python3
text=LAST-RECORD-0xQ
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "in $work ($(df -T . | awk 'NR == 2 {print $2}')), load $(cut -d' ' -f1-3 /proc/loadavg)"

python3 "$top/bench/make_table.py" 1000000 T.DBF >/dev/null
# Both builds give the same answers and the same bytes.
[[ $("$old" find T.DBF 1 "$text") == $("$new" find T.DBF 1 "$text") ]]
[[ $("$old" read T.DBF) == $("$new" read T.DBF) ]]
for mode in append append-locked; do
  "$old" "$mode" O.DBF "$count" >/dev/null
  "$new" "$mode" N.DBF "$count" >/dev/null
  cmp O.DBF N.DBF
  rm O.DBF N.DBF
done
echo "both builds find record $("$new" find T.DBF 1 "$text") and read the same fields"

python3 "$top/bench/paired_runs.py" "$rounds" runs.json 'rm -f NEW.DBF' \
  "find old=$old find T.DBF 1 $text" \
  "find new=$new find T.DBF 1 $text" \
  "grep=grep -c -F $text T.DBF" \
  "read old=$old read T.DBF" \
  "read new=$new read T.DBF" \
  "dbfread=$python $top/bench/dbfread_raw.py T.DBF" \
  "append-locked old=$old append-locked NEW.DBF $count" \
  "append-locked new=$new append-locked NEW.DBF $count" \
  "floor=$new floor NEW.DBF $count" \
  "append old=$old append NEW.DBF $count" \
  "append new=$new append NEW.DBF $count" \
  "append 0 old=$old append NEW.DBF 0" \
  "append 0 new=$new append NEW.DBF 0" \
  "dbf=$python $top/bench/dbf_append.py NEW.DBF $dbf_count" \
  "dbf 0=$python $top/bench/dbf_append.py NEW.DBF 0"
echo "load after the runs $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - runs.json "$count" "$dbf_count" <<'PY'
import json, statistics, sys

runs = json.load(open(sys.argv[1]))
count, dbf_count = int(sys.argv[2]), int(sys.argv[3])
median = statistics.median
ratio = lambda a, b: median(x / y for x, y in zip(a, b))
# Per record: (time of count - time of 0) / count, in each round.
per = lambda name, zero, n: [(x - z) / n for x, z in zip(runs[name], runs[zero])]
rows = {
    "find": (runs["find old"], runs["find new"], runs["grep"], "grep"),
    "read": (runs["read old"], runs["read new"], runs["dbfread"], "dbfread"),
    "append-locked": (runs["append-locked old"], runs["append-locked new"], runs["floor"], "floor"),
    "append, per record": (per("append old", "append 0 old", count),
                           per("append new", "append 0 new", count),
                           per("dbf", "dbf 0", dbf_count), "dbf"),
}
print(f"\n{len(runs['grep'])} rounds; medians, and the medians of the rounds' ratios")
print("\n| row | old | new | new / old | peer | peer / old | peer / new |")
print("|---|---:|---:|---:|---:|---:|---:|")
for name, (o, n, p, peer) in rows.items():
    unit, scale = ("µs", 1e6) if name.endswith("record") else ("ms", 1e3)
    print(f"| {name} | {median(o) * scale:.2f} {unit} | {median(n) * scale:.2f} {unit} "
          f"| {ratio(n, o):.3f} | {peer} {median(p) * scale:.2f} {unit} "
          f"| {ratio(p, o):.2f} | {ratio(p, n):.2f} |")
for name in ("append 0 old", "append 0 new", "dbf 0"):
    print(f"{name}: {median(runs[name]) * 1e3:.2f} ms")
PY
