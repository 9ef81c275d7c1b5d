#!/usr/bin/env bash
# Times `kalvent-draw --png` drawing a converted map against gdal_rasterize
# burning the same lines into a 640x350 raster, both as whole processes; then
# drawing the map repeated 1000 times (4.5 M points) against reading that file
# and parsing its numbers with std::from_chars (bench/drawing_numbers.cpp).
# Usage: bench/draw_bench.sh [path to kalvent-draw] [drawing file] [earlier kalvent-draw]
# The third argument adds an earlier build to the large drawing's table.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
draw=$(realpath "${1:-$top/build/kalvent-draw}")
map=$(realpath "${2:-$top/examples/drawings/europe.drw}")
earlier=${3:+$(realpath "$3")}
numbers=$(dirname "$draw")/bench/drawing_numbers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

read -r west south east north < <(python3 "$top/bench/drawing_to_geojson.py" "$map" lines.geojson)
rasterize="gdal_rasterize -q -burn 10 -ts 640 350 -te $west $south $east $north -ot Byte"
hyperfine --warmup 3 --runs 30 --export-markdown times.md \
  --prepare "rm -f K.png G.tif G.png" \
  -n "kalvent-draw --png" "$draw --png K.png $map" \
  -n "gdal_rasterize (GeoTIFF)" "$rasterize -of GTiff lines.geojson G.tif" \
  -n "gdal_rasterize (GeoTIFF) + gdal_translate to PNG" \
  "$rasterize -of GTiff lines.geojson G.tif && gdal_translate -q -of PNG G.tif G.png"
cat times.md

# The same items 1000 times over, under a header that counts them all.
python3 - "$map" big.drw <<'PY'
import sys
lines = open(sys.argv[1], newline="").read().splitlines(keepends=True)
header = lines[0].rstrip("\r\n").split(",")
header[4] = str(int(header[4]) * 1000)
with open(sys.argv[2], "w", newline="") as out:
    out.write(",".join(header) + "\r\n")
    for _ in range(1000):
        out.writelines(lines[1:])
PY
"$numbers" big.drw
commands=(-n "kalvent-draw --png (big)" "$draw --png K.png big.drw")
if [[ -n $earlier ]]; then
  commands+=(-n "earlier kalvent-draw --png (big)" "$earlier --png E.png big.drw")
fi
hyperfine --warmup 2 --runs 15 --export-markdown big.md --export-json big.json \
  --prepare "rm -f K.png E.png" "${commands[@]}" \
  -n "read + std::from_chars (big)" "$numbers big.drw"
if [[ -n $earlier ]]; then
  "$draw" --png K.png big.drw && "$earlier" --png E.png big.drw && cmp K.png E.png
  echo "same picture from both builds"
fi
cat big.md
python3 - big.json <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"{r['command']}: median {r['median'] * 1000:.1f} ms, min {r['min'] * 1000:.1f} ms")
PY
