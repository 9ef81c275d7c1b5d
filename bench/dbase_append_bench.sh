#!/usr/bin/env bash
# Times AppendRecord making a new table of 80-byte records (the layout and
# records of bench/make_table.py): COUNT appends under one LockTable against
# cat copying the table they make into a new file, and the same appends each
# under its own lock against python3-dbf appending the same records. Under
# the lock, bench/paired_runs.py runs each command once a round, in turn
# (the runs take milliseconds, and the machine's speed drifts between
# hyperfine's blocks of runs); the other comparison runs in rounds, each
# timing both sides with hyperfine. A ratio reported is the median over the
# rounds of each round's ratio.
# The runs of 0 records (process start, the new empty table) give the
# per-record times of the second comparison: (time of COUNT - time of 0) / COUNT;
# `dbase_bench texts` shows what the program's own texts of the records cost,
# and `dbase_bench floor` the least a writer of the table does with them
# (packed by hand, no checks, lock or journal, written 256 KiB at a time).
# Usage: bench/dbase_append_bench.sh [path to dbase_bench] [rounds]
#   DBF_COUNT=20000 for fewer records on the python3-dbf side (100 000 by default)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=$(realpath "${1:-$top/build/bench/dbase_bench}")
rounds=${2:-7}
count=100000
dbf_count=${DBF_COUNT:-$count}
python=/usr/bin/python3
work=$(mktemp -d)
# hyperfine's warnings (about commands under 5 ms) are shown only on a failure.
trap 'status=$?; ((status)) && cat "$work/hyperfine.log" >&2; rm -rf "$work"' EXIT
cd "$work"

# The same bytes from every writer: all but the date (bytes 1 to 3), and from
# python3-dbf the records after the 193 header bytes (it keeps each field's
# offset in its descriptor's bytes 12 to 15).
python3 "$top/bench/make_table.py" "$count" T.DBF
"$bench" append-locked A.DBF "$count"
"$bench" append U.DBF "$count"
cmp <(tail -c +5 A.DBF) <(tail -c +5 T.DBF)
cmp A.DBF U.DBF
"$bench" floor F.DBF "$count" >/dev/null
cmp A.DBF F.DBF
"$python" "$top/bench/dbf_append.py" P.DBF "$count"
cmp <(tail -c +194 P.DBF) <(tail -c +194 T.DBF)
echo "The tables hold the same records; $(stat -c %s A.DBF) bytes"

# Under the lock: each command once a round, in turn, over many rounds.
python3 "$top/bench/paired_runs.py" $((rounds * 20)) locked.json 'rm -f NEW.DBF' \
  "append-locked $count=$bench append-locked NEW.DBF $count" \
  "cat=cat A.DBF > NEW.DBF" \
  "append-locked 0=$bench append-locked NEW.DBF 0" \
  "texts $count=$bench texts $count" \
  "floor $count=$bench floor NEW.DBF $count"
echo "the runs under the lock done"
for round in $(seq "$rounds"); do
  hyperfine --style none --warmup 1 --runs 3 --prepare 'rm -f NEW.DBF' \
    --export-json "each-$round.json" \
    -n "append $count" "$bench append NEW.DBF $count" \
    -n "append 0" "$bench append NEW.DBF 0" \
    -n "dbf $dbf_count" "$python $top/bench/dbf_append.py NEW.DBF $dbf_count" \
    -n "dbf 0" "$python $top/bench/dbf_append.py NEW.DBF 0" >/dev/null 2>>hyperfine.log
  echo "round $round of $rounds done"
done

python3 - "$rounds" "$count" "$dbf_count" <<'PY'
import json, statistics, sys

rounds, count, dbf_count = (int(a) for a in sys.argv[1:])


def medians(path):
    return {r["command"]: r["median"] for r in json.load(open(path))["results"]}


locked = json.load(open("locked.json"))
each = [medians(f"each-{k}.json") for k in range(1, rounds + 1)]
ratio = lambda a, b: statistics.median(x / y for x, y in zip(locked[a], locked[b]))
median_ms = lambda name: statistics.median(locked[name]) * 1e3
ours = [(m[f"append {count}"] - m["append 0"]) / count for m in each]
theirs = [(m[f"dbf {dbf_count}"] - m["dbf 0"]) / dbf_count for m in each]
to_dbf = [t / o for t, o in zip(theirs, ours)]
ms = lambda rows, key: statistics.median(m[key] for m in rows) * 1e3

print(f"\nUnder the lock, {len(locked['cat'])} rounds of paired runs; medians of the rounds' ratios:")
print(f"append-locked / cat {ratio(f'append-locked {count}', 'cat'):.2f}, "
      f"floor / cat {ratio(f'floor {count}', 'cat'):.2f}, "
      f"append-locked / floor {ratio(f'append-locked {count}', f'floor {count}'):.2f}, "
      f"texts / cat {ratio(f'texts {count}', 'cat'):.2f}")

print("\n| round | append, per record | dbf, per record | dbf / append |")
print("|---:|---:|---:|---:|")
for k in range(rounds):
    print(f"| {k + 1} | {ours[k] * 1e6:.2f} µs | {theirs[k] * 1e6:.2f} µs | {to_dbf[k]:.1f} × |")

print(f"\n| command | median | relative |")
print("|---|---:|---:|")
print(f"| `dbase_bench append-locked` ({count} records) | {median_ms(f'append-locked {count}'):.1f} ms "
      f"| {ratio(f'append-locked {count}', 'cat'):.2f} × cat |")
print(f"| `cat A.DBF > NEW.DBF` | {median_ms('cat'):.2f} ms | 1 |")
print(f"| `dbase_bench append-locked` (0 records) | {median_ms('append-locked 0'):.2f} ms | |")
print(f"| `dbase_bench texts` ({count} records, no table) | {median_ms(f'texts {count}'):.2f} ms "
      f"| {ratio(f'texts {count}', 'cat'):.2f} × cat |")
print(f"| `dbase_bench floor` ({count} records) | {median_ms(f'floor {count}'):.2f} ms "
      f"| {ratio(f'floor {count}', 'cat'):.2f} × cat; append-locked "
      f"{ratio(f'append-locked {count}', f'floor {count}'):.2f} × floor |")
print(f"| `dbase_bench append` ({count} records) | {ms(each, f'append {count}'):.0f} ms "
      f"| {statistics.median(ours) * 1e6:.2f} µs a record |")
print(f"| `dbase_bench append` (0 records) | {ms(each, 'append 0'):.2f} ms | |")
print(f"| `dbf_append.py` ({dbf_count} records) | {ms(each, f'dbf {dbf_count}'):.0f} ms "
      f"| {statistics.median(theirs) * 1e6:.2f} µs a record, "
      f"{statistics.median(to_dbf):.1f} × `append` |")
print(f"| `dbf_append.py` (0 records) | {ms(each, 'dbf 0'):.1f} ms | |")
PY
