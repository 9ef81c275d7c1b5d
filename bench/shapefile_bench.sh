#!/usr/bin/env bash
# kalvent-draw on a shapefile against GDAL in one hyperfine run: --png
# against gdal_rasterize to 640x480, --svg against ogr2ogr to GeoJSON. The
# shapefile is the lakes of Debian's GSHHG coastlines (gmt-gshhg-low).
#   bench/shapefile_bench.sh [kalvent-draw]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
draw=$(realpath "${1:-$top/build/kalvent-draw}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$top/scripts/gshhg_to_drawing.py" --resolution l --levels 2 lakes.drw
"$top/bench/drawing_to_geojson.py" lakes.drw lakes.geojson
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:4326 lakes.shp lakes.geojson
hyperfine -N -w 3 -r 30 --prepare "rm -f k.png g.tif k.svg o.geojson" \
  "$draw --png k.png lakes.shp" \
  "gdal_rasterize -q -burn 1 -ts 640 480 -ot Byte -l lakes lakes.shp g.tif" \
  "$draw --svg k.svg lakes.shp" \
  "ogr2ogr -f GeoJSON o.geojson lakes.shp"
