#!/usr/bin/env bash
# Times `kalvent-draw --png` drawing a zigzag whose points lie 1e7 pixels
# off both sides of the screen against drawing only its visible part (the
# same segments already cut to the screen), both as whole processes, in
# paired hyperfine rounds; prints each round's medians and the median ratio.
# Usage: bench/far_lines_bench.sh [path to kalvent-draw] [rounds] [runs per round]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
draw=$(realpath "${1:-$top/build/kalvent-draw}")
rounds=${2:-5}
runs=${3:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 "$top/bench/far_zigzag.py" far.drw near.drw 2000
ls -l far.drw near.drw
for round in $(seq "$rounds"); do
  hyperfine --warmup 3 --runs "$runs" --export-json "round$round.json" \
    --prepare "rm -f F.png N.png" \
    -n "far zigzag" "$draw --png F.png far.drw" \
    -n "visible part" "$draw --png N.png near.drw" >/dev/null
done
python3 - "$rounds" <<'PY'
import json, statistics, sys
ratios = []
print("| round | far zigzag, median | visible part, median | ratio |")
print("|---:|---:|---:|---:|")
for r in range(1, int(sys.argv[1]) + 1):
    far, near = (res["median"] * 1000 for res in json.load(open(f"round{r}.json"))["results"])
    ratios.append(far / near)
    print(f"| {r} | {far:.2f} ms | {near:.2f} ms | {far / near:.2f} |")
print(f"\nmedian ratio, far zigzag / visible part: {statistics.median(ratios):.2f}")
PY
