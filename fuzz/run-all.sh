#!/usr/bin/env bash
# Builds the libFuzzer harnesses, makes their seed corpora from the test
# fixtures, and runs each of them: by default for a fixed number of runs (CI),
# or for a time with KALVENT_FUZZ_SECONDS. Corpora grow in build-fuzz/corpus/
# and are kept between runs; findings land in build-fuzz/findings/.
#
#   fuzz/run-all.sh                    every harness, a fixed number of runs
#   KALVENT_FUZZ_RUNS=100000 fuzz/run-all.sh dbase_fuzz   (from seed 1; KALVENT_FUZZ_SEED for another)
#   KALVENT_FUZZ_SECONDS=600 KALVENT_FUZZ_JOBS=4 fuzz/run-all.sh
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KALVENT_FUZZ_BUILD_DIR:-$top/build-fuzz}
runs=${KALVENT_FUZZ_RUNS:-5000}
seconds=${KALVENT_FUZZ_SECONDS:-}
jobs=${KALVENT_FUZZ_JOBS:-1}

harnesses=(strip_tags_fuzz number_text_fuzz dbase_fuzz screen_image_fuzz key_decoder_fuzz
           dir_listing_fuzz field_editor_fuzz vector_drawing_fuzz
           batch_fuzz file_writes_fuzz number_format_fuzz text_routines_fuzz
           line_fuzz console_font_fuzz record_door_fuzz)
if (($#)); then harnesses=("$@"); fi

CXX=clang++ cmake -S "$top" -B "$build" -DKALVENT_FUZZ=ON -DKALVENT_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${harnesses[@]}" >/dev/null

fixtures=$top/tests/fixtures

# Each corpus starts from the fixtures, in the shape its harness reads.
seed() {
  local harness=$1 corpus=$2
  case $harness in
    strip_tags_fuzz)
      # The first byte: the window's size, and the options (0x50 --keep,
      # 0x80 --dates-only).
      for f in "$fixtures"/bookmarks/*.htm*; do
        { printf '\x20'; cat "$f"; } >"$corpus/$(basename "$f")"
        { printf '\x50'; cat "$f"; } >"$corpus/$(basename "$f").keep"
        { printf '\x80'; cat "$f"; } >"$corpus/$(basename "$f").dates-only"
      done ;;
    number_text_fuzz)
      printf '\x00\x00\xc0\x3f\x00\x00\x00\x00' >"$corpus/one-and-a-half"
      printf '\x9a\x99\x99\x99\x99\x99\xb9\x3f' >"$corpus/a-tenth"
      printf '\xff\xff\x7f\x7f\xff\xff\xef\x7f' >"$corpus/largest"
      printf '\x01\x00\x00\x00\x00\x00\x00\x00' >"$corpus/smallest"
      printf -- '- 1 234.5678901234567890' >"$corpus/blanks-in-digits"
      printf '    12.50E+03' >"$corpus/field-text" ;;
    dbase_fuzz)
      # Eight calls of twelve bytes each, then the table: writes and searches;
      # records read and written back, read, and an append.
      for f in "$fixtures"/dbf/*.[dD][bB][fF]; do
        { printf '\x08'; printf '\x01\x04\x05\x00\x01hello\x00\x00\x03\x00\x02'; \
          printf '\x03\x04\x00\x01\x02 \x00\x02\x04\x01\x00\x00\x00\x00\x00\x00'; \
          head -c 60 /dev/zero; cat "$f"; } >"$corpus/$(basename "$f")"
        { printf '\x08'; printf '\x06\x04\x02\x06\x04\x07\x00\x04\x01\x06\x04\x00'; \
          printf '\x05\x04\x00\x05Smith'; head -c 75 /dev/zero; cat "$f"; } \
          >"$corpus/$(basename "$f").append"
      done ;;
    record_door_fuzz)
      # Calls on a new table: adds (kind 2), a set of a memo (1), marks (3),
      # a pack (5) and gets (0).
      printf '\x09\x02\x00\x03abc\x05abcab\x02\x00\x02ab\x00\x01\x01\x01\x04ccc' \
        >"$corpus/add-set"
      printf '\x08\x02\x00\x01a\x01b\x02\x00\x01b\x00\x03\x01\x05\x00\x00\x01\x00\x02' \
        >"$corpus/mark-pack" ;;
    screen_image_fuzz)
      printf '\x00\x10\x10\x04\x02\x00\x01\x41\x07\x42\x70' >"$corpus/paste"
      printf '\x01\x10\x05\x10\x03\x10\x20\x10\x10' >"$corpus/capture"
      { printf '\x02\xfd\x00\xb8\x00\x00\xa0\x0f'; head -c 4000 /dev/zero | tr '\0' 'A'; } \
        >"$corpus/image" ;;
    key_decoder_fuzz)
      printf '\x00\x1b\x00[\x00A\x00\x1b\x00O\x00P\x00\xc3\x00\xa9' >"$corpus/arrows-f1-utf8"
      printf '\x00\x1b\x00[\x001\x005\x00~\x00\x1b\x00[\x00Z\x00\x0d\x00\x7f' >"$corpus/f5-shift-tab"
      printf '\x00\x1b\x80[\x00\x1b\x00\x1b' >"$corpus/escapes-apart" ;;
    dir_listing_fuzz)
      printf '\x00BOOK.HTM\x00a b.htm\x00it'"'"'s;$(touch X).htm\x00\xff\xfe.HTM\x00bookmarks.html' \
        >"$corpus/odd-names"
      printf '\x01\x08*.HTM   BOOK.HTM\x00x.htm' >"$corpus/mask" ;;
    field_editor_fuzz)
      for r in 0 1 2 3 4 5 6 7 8; do
        printf "\\x0$r\\x10\\x05\\x03abc\\x02hello 12.5\\x0a\\x01\\x0bxyz\\x0c" >"$corpus/routine-$r"
      done ;;
    vector_drawing_fuzz)
      # Mode, colour, a viewport of 16..400 x 16..320, aspect 1, then the drawing.
      for f in "$top"/examples/drawings/*.drw; do
        { printf '\x01\x05\x10\x00\x90\x01\x10\x00\x20\x01\x40\x00\x04'; head -c 6000 "$f"; } \
          >"$corpus/$(basename "$f")"
      done
      # 0x80 first: a drawing the harness writes, items and points from the bytes.
      printf '\x80\x01\x05\x10\x00\x90\x01\x10\x00\x20\x01\x40\x00\x04\x00\x10\x40\x40\x08\x05' \
        >"$corpus/written"
      printf '\x80\x00\x0e\x00\x00\x02\x80\x00\x00\x00\x00\x00\x20\x32\x32\x20\x04\x22\x08\x06%s' \
        "$(head -c 200 /dev/zero | tr '\0' 'A')" >"$corpus/written-points"
      # 0x40: a shapefile's .shp and .shx bytes (mode 9, colour, the
      # viewport 16..400 x 16..320 at aspect 1, flags: 4 a geographic .prj;
      # the .shp's length, then both), made as the tests make theirs: several
      # parts, a hole, a ring left open, points, measures.
      local maps viewport='\x01\x05\x00\x24\x01\x01\xa4\x01\x00\x24\x01\x01\x54\x01\x04'
      maps=$(mktemp -d)
      shpcreate "$maps/lines" arc >/dev/null
      shpadd "$maps/lines" 0 0 100 20 40 90
      shpadd "$maps/lines" 10 10 90 10 90 60 10 60 10 10 + 30 30 30 50 70 50 70 30 30 30 + \
        20 70 80 70 80 100
      shpcreate "$maps/rings" polygon >/dev/null
      shpadd "$maps/rings" 10 10 90 10 90 60 10 60 10 10 + 30 30 30 50 70 50 70 30 30 30
      shpcreate "$maps/points" multipoint >/dev/null
      shpadd "$maps/points" 50 50 95 5 0 100
      shpcreate "$maps/point" point >/dev/null
      shpadd "$maps/point" 5 5
      shpadd "$maps/point" 60 40
      shpcreate "$maps/measured" arcm >/dev/null
      shpadd "$maps/measured" -m 0 0 1 100 20 2 + 40 90 3 5 5 4
      for map in lines rings points point measured; do
        local length
        length=$(stat -c %s "$maps/$map.shp")
        for flags in 0 4; do
          { printf "\\x40$viewport\\x0$flags\\x$(printf %02x $((length >> 8)))"
            printf "\\x$(printf %02x $((length & 255)))"
            cat "$maps/$map.shp" "$maps/$map.shx"; } >"$corpus/$map-$flags.shp"
        done
      done
      rm -rf "$maps"
      # 0x41: a shapefile the harness writes with shapelib, whole (0) or cut
      # short (4), a part index past its points (5), a record length that
      # lies (6), no .shx (7); then the type, .prj, records, parts, points.
      for damage in 0 4 5 6 7; do
        { printf "\\x41$viewport\\x0$damage\\x01\\x01\\x02\\x02"
          head -c 300 /dev/zero | tr '\0' '\107'; } >"$corpus/written-$damage.shp"
      done ;;
    line_fuzz)
      # Height, then up to three lines: routine, colour, clip, ends (near,
      # far along a direction, far on both sides), the key or width.
      printf '\x00\x00\x05\x02\x01\x01\x00\x64\x00\x32\x02\x00\x01\x00\x00\x00\x00\x10\x08\x00\x01\x20\x04\x00\x02\xf0\x00\x00\x00\xc8\x0c' \
        >"$corpus/clipped"
      printf '\x00\x01\x03\x02\x01\x00\x05\x00\xc8\x02\x00\x96\x01\x45\x4a\x30\x00\x01' \
        >"$corpus/animated-far"
      printf '\x01\x02\x0a\x02\x01\x00\x00\x00\x00\x90\x00\x00\x00\x90\x00\x00\x01\x90\x00\x00\x00\xf0\x00\x28' \
        >"$corpus/thick"
      printf '\x00\x00\x09\x02\x01\x00\x06\x01\x00\x00\x00\x64\x00\x41\x40\x60\x01\x03\x07\x02\x01\x01\x00\x00\x43\x30\x00\x00\x00\x00\x00\x00' \
        >"$corpus/far-ends" ;;
    console_font_fuzz)
      # 0 first: the bytes as a font (Debian's console fonts); else a font
      # the harness builds, written plain or gzip-compressed.
      for f in Uni2-VGA8 Lat15-VGA14 Lat15-Terminus12x6; do
        if [[ -f /usr/share/consolefonts/$f.psf.gz ]]; then
          { printf '\x00'; zcat "/usr/share/consolefonts/$f.psf.gz"; } >"$corpus/$f"
        fi
      done
      printf '\x01\x00\x0e\x02\x41\x42\x43\x44\x45\x46\x47\x48' >"$corpus/built-psf1"
      printf '\x03\x01\x08\x00\x20\x00\x41\x42\x43\x44\x45\x46\x47\x48' >"$corpus/built-psf2-gzip" ;;
    batch_fuzz)
      # Flags (argument count, repeats), the arguments by their number in the
      # harness's list, the lengths of IN.HTM and B.HTM, then the bytes; what
      # is left is standard input. IN OUT; - - on 40 copies; --in-place.
      for f in "$fixtures"/bookmarks/*.htm*; do
        { printf '\x02\x00\x01\xff\xff\x00\x00'; cat "$f"; } >"$corpus/$(basename "$f").pair"
        { printf '\xf2\x02\x02\x00\x00\x00\x00'; head -c 7000 "$f"; } \
          >"$corpus/$(basename "$f").streams"
        { printf '\x03\x03\x00\x05\xff\xff\x00\x00'; cat "$f"; } >"$corpus/$(basename "$f").in-place"
      done
      printf '\x01\x0d' >"$corpus/help"
      printf '\x03\x04\x0f\x00' >"$corpus/unknown-option"
      printf '\xc0' >"$corpus/dialogue-fails" ;;
    file_writes_fuzz)
      # Routine, faults (limit, full disk, short writes), their sizes, the old
      # file's length and bytes, then the new text.
      f=$fixtures/bookmarks/netscape4-1999-aliasid-dd.html
      { printf '\x00\x01\x0b\xb8\x00\x05old!!'; cat "$f"; } >"$corpus/new-file-limit"
      { printf '\x01\x02\x07\xd0\x00\x03old'; cat "$f"; } >"$corpus/batch-disk-full"
      { printf '\x02\x05\x13\x88\x00\x07\x00\x00'; cat "$f"; } >"$corpus/dialogue-short-writes"
      printf '\x03\x01\x0f\xa0\x00\x00screen' >"$corpus/save-screen-limit"
      printf '\x04\x00\x00\x00\x00\x00x' >"$corpus/command"
      printf '\x40\x00\x00\x00\x00\x00x' >"$corpus/command-moves-image" ;;
    number_format_fuzz)
      # Routine, then the value (raw bits, or a whole number over a power of
      # ten) and the sizes (raw bits, the edges, halves, small counts).
      printf '\x00\x01\xfa\xb8\x00\x10\x03\x0a\x03\x04' >"$corpus/fixed"
      printf '\x01\x00\x44\x15\xaf\x1d\x78\xb5\x8c\x40\x03\x1b\x03\x04' >"$corpus/fixed-1e20"
      printf '\x02\x01\x7f\xe7\x00\x0e\x03\x03' >"$corpus/decimals"
      printf '\x03\x00\x34\x21\x0f\xb0' >"$corpus/expand-1.5e-7"
      printf '\x04\x01\x80\x19\x00\x0d\x01' >"$corpus/binary-2.5"
      printf '\x00\x01\x80\x0c\x00\x0c\x00\x7f\xc0\x00\x00\x03\x04' >"$corpus/width-nan"
      printf '\x00\x01\x80\x0c\x00\x0c\x01\x08\x01\x03\x04' >"$corpus/width-32767.5" ;;
    text_routines_fuzz)
      # Routine, then its texts and numbers.
      printf '\x00\x04abcb\x01\x01b\x02xy' >"$corpus/replace"
      printf '\x01\x08\x01\x0a\x0a\x0c\x02\x0b\x05\x0a\x02' >"$corpus/numbers"
      printf '\x02\x10  in.htm  out\r x\x02\x01a\x00' >"$corpus/command-line"
      printf '\x03\x00\x80\x00\x02\x00\x0a\x03' >"$corpus/words-overflow"
      printf '\x04\x02\x39\x02\x0b\x02\x07\xd0' >"$corpus/day-1997-10-17"
      printf '\x04\x02\x39\x02\x0b\x00\x7f\x7f\xff\xff' >"$corpus/day-largest-year" ;;
  esac
}

mkdir -p "$build/findings"
status=0
for harness in "${harnesses[@]}"; do
  corpus=$build/corpus/$harness
  if [[ ! -d $corpus ]]; then
    mkdir -p "$corpus"
    seed "$harness" "$corpus"
  fi
  # A fixed count runs from a fixed seed, so that CI's run is the same each
  # time; a run for a time explores from a new one.
  limit=(-runs="$runs" -seed="${KALVENT_FUZZ_SEED:-1}")
  [[ -n $seconds ]] && limit=(-max_total_time="$seconds")
  # libFuzzer's parallel mode writes one log per job into the current folder.
  ((jobs > 1)) && limit+=(-jobs="$jobs" -workers="$jobs")
  # A shapefile's header must not make the reader allocate what its input
  # cannot hold: no single allocation past 64 MB.
  [[ $harness == vector_drawing_fuzz ]] && limit+=(-malloc_limit_mb=64)
  echo "== $harness"
  if ! "$build/fuzz/$harness" "${limit[@]}" -max_len=8192 -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$build/findings/$harness-" \
      -print_final_stats=1 "$corpus" >"$build/findings/$harness.log" 2>&1; then
    echo "$harness found something; see $build/findings/$harness.log" >&2
    status=1
  fi
  grep -E 'cov:' "$build/findings/$harness.log" | tail -1 || true
  grep -E '^Done' "$build/findings/$harness.log" || true
done
exit $status
