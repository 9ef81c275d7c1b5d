#!/usr/bin/env bash
# Times `kalvent --in-place` over many small bookmark files against GNU sed
# -i making the same edit, each run on a fresh copy of the files whose
# writes are already on the disk.
# Usage: bench/in_place_bench.sh [path to kalvent] [files] [runs]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kalvent=$(realpath "${1:-$top/build/kalvent}")
files=${2:-10000}
runs=${3:-7}
# In the folder of the files (the disk they are on is the one measured).
work=$(mktemp -d "${BENCH_DIR:-$PWD}/in-place-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A 5.5 KB export: the head of a generated one, its links without ICON data
# (long base64 lines slow sed's expression down most), its list closed.
python3 "$top/bench/make_bookmarks.py" 1 BIG.HTM
python3 - <<'PY'
lines = open("BIG.HTM").read().splitlines(keepends=True)
out = "".join(lines[:5])
for line in lines[5:]:
    if "ICON=" in line:
        continue
    if len(out) + len(line) > 5632 - 10:
        break
    out += line
open("ONE.HTM", "w").write(out + "</DL><p>\n")
PY
mkdir pristine
for i in $(seq 1 "$files"); do echo "pristine/F$i.HTM"; done | xargs -n 500 sh -c 'for f; do cp ONE.HTM "$f"; done' sh
echo "$files files of $(stat -c %s ONE.HTM) bytes in $work ($(stat -f -c %T .))"

sed_edit='s/(<[Aa] [Hh][Rr][Ee][Ff]="[^"]*")[^>]*>/\1>/g; s/(<[Hh]3)[^>]*>/\1>/g'
# sed in the C locale, its fastest.
hyperfine --warmup 1 --runs "$runs" --export-json times.json \
  --prepare "rm -rf files && cp -a pristine files && sync" \
  -n "kalvent --in-place" "cd files && '$kalvent' --quiet --in-place F*.HTM" \
  -n "sed -i" "cd files && LC_ALL=C sed -i -E '$sed_edit' F*.HTM"

python3 - <<'PY'
import json, statistics
results = json.load(open("times.json"))["results"]
median = {r["command"]: statistics.median(r["times"]) for r in results}
low = {r["command"]: min(r["times"]) for r in results}
print("| command | median | min |")
print("|---|---:|---:|")
for r in results:
    c = r["command"]
    print(f"| `{c}` | {median[c]:.2f} s | {low[c]:.2f} s |")
k, s = median["kalvent --in-place"], median["sed -i"]
print(f"kalvent / sed, medians: {k / s:.2f}")
PY

# The same bytes from both.
rm -rf files && cp -a pristine files
(cd files && "$kalvent" --quiet --in-place F*.HTM)
LC_ALL=C sed -E "$sed_edit" ONE.HTM > SED.HTM
same=yes
for f in files/F1.HTM "files/F$files.HTM"; do cmp -s "$f" SED.HTM || same=no; done
echo "kalvent and sed give the same bytes: $same"
