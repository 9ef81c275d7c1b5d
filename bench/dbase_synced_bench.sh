#!/usr/bin/env bash
# Times COUNT appends each on its own with every change synced
# (`dbase_bench append-synced`, SetTableDurability(TableDurability::kPowerLoss))
# against python3's sqlite3 inserting the same rows one transaction each in
# SQLite's default rollback-journal mode (bench/sqlite_insert.py: journal_mode
# DELETE, synchronous FULL), both into new files in one folder on a real disk.
# bench/paired_runs.py runs each command once a round, in turn; runs of 0
# records give the per-record times, (time of COUNT - time of 0) / COUNT in
# each round, and a ratio is the median of the rounds' ratios.
# Usage: bench/dbase_synced_bench.sh [path to dbase_bench] [rounds] [count]
#   SYNC_DIR=folder for the files (a new folder inside it; the repository's
#   top folder by default): a disk's file system, not tmpfs
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=$(realpath "${1:-$top/build/bench/dbase_bench}")
rounds=${2:-21}
count=${3:-2000}
python=/usr/bin/python3
work=$(mktemp -d -p "${SYNC_DIR:-$top}" sync-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
fs=$(df -T . | awk 'NR == 2 {print $2 " on " $1}')
case $fs in tmpfs* | ramfs* | overlay*)
  echo "dbase_synced_bench: $work is on $fs, not a disk's file system" >&2
  exit 1
  ;;
esac
echo "in $work ($fs), load $(cut -d' ' -f1-3 /proc/loadavg)"

# The same rows on both sides.
"$bench" append-synced S.DBF "$count" >/dev/null
"$python" "$top/bench/sqlite_insert.py" S.db "$count"
"$python" - S.DBF S.db <<'PY'
import sqlite3, sys
from dbfread import DBF

ours = [tuple(r.values()) for r in DBF(sys.argv[1], recfactory=dict)]
theirs = list(sqlite3.connect(sys.argv[2]).execute("SELECT * FROM t ORDER BY rowid"))
assert len(ours) == len(theirs), (len(ours), len(theirs))
for a, b in zip(ours, theirs):
    assert a[:4] == b[:4] and round(a[4], 2) == round(b[4], 2), (a, b)
print(f"the table and the database hold the same {len(ours)} rows")
PY
rm -f S.DBF S.db

python3 "$top/bench/paired_runs.py" "$rounds" synced.json 'rm -f NEW.DBF NEW.db' \
  "append-synced=$bench append-synced NEW.DBF $count" \
  "append-synced 0=$bench append-synced NEW.DBF 0" \
  "sqlite=$python $top/bench/sqlite_insert.py NEW.db $count" \
  "sqlite 0=$python $top/bench/sqlite_insert.py NEW.db 0"
echo "load after the runs $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - synced.json "$count" <<'PY'
import json, statistics, sys

runs, count = json.load(open(sys.argv[1])), int(sys.argv[2])
median = statistics.median
per = lambda name: [(x - z) / count for x, z in zip(runs[name], runs[name + " 0"])]
ours, theirs = per("append-synced"), per("sqlite")
print(f"\n{len(ours)} rounds of {count} rows; medians")
print("\n| command | median | per record |")
print("|---|---:|---:|")
print(f"| `dbase_bench append-synced` ({count} records) | {median(runs['append-synced']) * 1e3:.1f} ms "
      f"| {median(ours) * 1e6:.1f} µs |")
print(f"| `dbase_bench append-synced` (0 records) | {median(runs['append-synced 0']) * 1e3:.2f} ms | |")
print(f"| `sqlite_insert.py` ({count} rows) | {median(runs['sqlite']) * 1e3:.1f} ms "
      f"| {median(theirs) * 1e6:.1f} µs, {median(t / o for t, o in zip(theirs, ours)):.2f} × "
      f"`append-synced` |")
print(f"| `sqlite_insert.py` (0 rows) | {median(runs['sqlite 0']) * 1e3:.1f} ms | |")
print("\nper round, sqlite / append-synced: "
      + ", ".join(f"{t / o:.2f}" for t, o in zip(theirs, ours)))
PY
