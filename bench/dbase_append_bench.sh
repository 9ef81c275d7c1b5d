#!/usr/bin/env bash
# Times AppendRecord making a new table of 80-byte records (the layout and
# records of bench/make_table.py): COUNT appends under one LockTable against
# cat copying the table they make into a new file, and the same appends each
# under its own lock against python3-dbf appending the same records. Both
# comparisons run in rounds, each round timing both sides with hyperfine;
# the ratio reported is the median over the rounds of each round's ratio.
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

for round in $(seq "$rounds"); do
  hyperfine --style none --warmup 2 --runs 10 --prepare 'rm -f NEW.DBF' \
    --export-json "locked-$round.json" \
    -n "append-locked $count" "$bench append-locked NEW.DBF $count" \
    -n "cat" "cat A.DBF > NEW.DBF" \
    -n "append-locked 0" "$bench append-locked NEW.DBF 0" \
    -n "texts $count" "$bench texts $count" \
    -n "floor $count" "$bench floor NEW.DBF $count" >/dev/null 2>>hyperfine.log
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


locked = [medians(f"locked-{k}.json") for k in range(1, rounds + 1)]
each = [medians(f"each-{k}.json") for k in range(1, rounds + 1)]
to_cat = [m[f"append-locked {count}"] / m["cat"] for m in locked]
floor_to_cat = [m[f"floor {count}"] / m["cat"] for m in locked]
to_floor = [m[f"append-locked {count}"] / m[f"floor {count}"] for m in locked]
ours = [(m[f"append {count}"] - m["append 0"]) / count for m in each]
theirs = [(m[f"dbf {dbf_count}"] - m["dbf 0"]) / dbf_count for m in each]
to_dbf = [t / o for t, o in zip(theirs, ours)]
ms = lambda rows, key: statistics.median(m[key] for m in rows) * 1e3

print("\n| round | append-locked | cat | ratio | floor | floor / cat | append-locked / floor "
      "| append, per record | dbf, per record | dbf / append |")
print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for k in range(rounds):
    print(f"| {k + 1} | {locked[k][f'append-locked {count}'] * 1e3:.1f} ms "
          f"| {locked[k]['cat'] * 1e3:.2f} ms | {to_cat[k]:.1f} × "
          f"| {locked[k][f'floor {count}'] * 1e3:.1f} ms | {floor_to_cat[k]:.2f} × "
          f"| {to_floor[k]:.2f} × "
          f"| {ours[k] * 1e6:.2f} µs | {theirs[k] * 1e6:.2f} µs | {to_dbf[k]:.1f} × |")

print(f"\n| command | median of the rounds' medians | relative |")
print("|---|---:|---:|")
print(f"| `dbase_bench append-locked` ({count} records) | {ms(locked, f'append-locked {count}'):.1f} ms "
      f"| {statistics.median(to_cat):.1f} × cat |")
print(f"| `cat A.DBF > NEW.DBF` | {ms(locked, 'cat'):.2f} ms | 1 |")
print(f"| `dbase_bench append-locked` (0 records) | {ms(locked, 'append-locked 0'):.2f} ms | |")
print(f"| `dbase_bench texts` ({count} records, no table) | {ms(locked, f'texts {count}'):.2f} ms | |")
print(f"| `dbase_bench floor` ({count} records) | {ms(locked, f'floor {count}'):.2f} ms "
      f"| {statistics.median(floor_to_cat):.2f} × cat; append-locked "
      f"{statistics.median(to_floor):.2f} × floor |")
print(f"| `dbase_bench append` ({count} records) | {ms(each, f'append {count}'):.0f} ms "
      f"| {statistics.median(ours) * 1e6:.2f} µs a record |")
print(f"| `dbase_bench append` (0 records) | {ms(each, 'append 0'):.2f} ms | |")
print(f"| `dbf_append.py` ({dbf_count} records) | {ms(each, f'dbf {dbf_count}'):.0f} ms "
      f"| {statistics.median(theirs) * 1e6:.2f} µs a record, "
      f"{statistics.median(to_dbf):.1f} × `append` |")
print(f"| `dbf_append.py` (0 records) | {ms(each, 'dbf 0'):.1f} ms | |")
PY
