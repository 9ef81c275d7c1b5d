#!/usr/bin/env bash
# Times `kalvent-draw --png` drawing a converted map against gdal_rasterize
# burning the same lines into a 640x350 raster, both as whole processes.
# Usage: bench/draw_bench.sh [path to kalvent-draw] [drawing file]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
draw=${1:-$top/build/kalvent-draw}
map=$(realpath "${2:-$top/examples/drawings/europe.drw}")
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
