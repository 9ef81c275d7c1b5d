#!/usr/bin/env bash
# Makes the pictures of docs/ from the programs themselves: the tour driven
# headless by keys given in advance, its text screen drawn in the PC's 8x16
# font, and kalvent-draw's graphics screen as the 4:3 monitor showed it
# (640x480). Run again after changing a screen; a test checks the pictures
# still match.
#   scripts/docs_pictures.sh [OUT_DIR]     (default docs/)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KALVENT_BUILD_DIR:-$top/build}
out=$(realpath -m "${1:-$top/docs}")
if [[ ! -x $build_dir/kalvent-tour || ! -x $build_dir/kalvent-draw ]]; then
  "$top/scripts/setup.sh" >/dev/null
fi
mkdir -p "$out"

# picture name, then the keys that lead to it.
pictures=(
  menu ''
  forms '1{Enter}Ada Lovelace{Enter}Grace Hopper{Enter}{Enter}1843.5{Enter}1952.25{Enter}{Enter}101215091206{Down}0930'
  table '2{Enter}1{Enter}{Down}{Down}'
  table-form '2{Enter}1{Enter}{Down}{Enter}{Enter}'
  find '2{Enter}2{Enter}{Enter}Grace'
  numbers '3{Enter}'
  calendar '4{Enter}022024'
  images '5{Enter}p'
  boxes '6{Enter}'
  text '8{Enter}'
)
# The tour's scratch folder and sample table live in a folder of this run.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for ((i = 0; i < ${#pictures[@]}; i += 2)); do
  (cd "$scratch" && TMPDIR=$scratch "$build_dir/kalvent-tour" \
    --picture "$out/${pictures[i]}.png" --keys "${pictures[i + 1]}")
done
"$build_dir/kalvent-draw" --png "$out/drawing.png" "$top/examples/drawings/europe.drw"
# The lakes of Debian's GSHHG coastlines as a shapefile, made as the docs say.
if [[ -e /usr/share/gmt-gshhg/binned_GSHHS_l.nc ]]; then
  lakes=$(mktemp -d)
  "$top/scripts/gshhg_to_drawing.py" --resolution l --levels 2 "$lakes/lakes.drw"
  "$top/bench/drawing_to_geojson.py" "$lakes/lakes.drw" "$lakes/lakes.geojson" >/dev/null
  ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:4326 "$lakes/lakes.shp" "$lakes/lakes.geojson"
  "$build_dir/kalvent-draw" --png "$out/drawing-lakes.png" "$lakes/lakes.shp"
  rm -rf "$lakes"
fi
echo "docs_pictures: $(( ${#pictures[@]} / 2 + 1 )) pictures in $out"
