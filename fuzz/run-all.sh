#!/usr/bin/env bash
# Builds the libFuzzer harnesses, makes their seed corpora from the test
# fixtures, and runs each of them: by default for a fixed number of runs (CI),
# or for a time with KALVENT_FUZZ_SECONDS. Corpora grow in build-fuzz/corpus/
# and are kept between runs; findings land in build-fuzz/findings/.
#
#   fuzz/run-all.sh                    every harness, a fixed number of runs
#   KALVENT_FUZZ_RUNS=100000 fuzz/run-all.sh dbase_fuzz
#   KALVENT_FUZZ_SECONDS=600 KALVENT_FUZZ_JOBS=4 fuzz/run-all.sh
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KALVENT_FUZZ_BUILD_DIR:-$top/build-fuzz}
runs=${KALVENT_FUZZ_RUNS:-5000}
seconds=${KALVENT_FUZZ_SECONDS:-}
jobs=${KALVENT_FUZZ_JOBS:-1}

harnesses=(strip_tags_fuzz number_text_fuzz dbase_fuzz screen_image_fuzz key_decoder_fuzz
           dir_listing_fuzz field_editor_fuzz vector_drawing_fuzz)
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
      for f in "$fixtures"/bookmarks/*.htm*; do
        { printf '\x20'; cat "$f"; } >"$corpus/$(basename "$f")"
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
      done ;;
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
  limit=(-runs="$runs")
  [[ -n $seconds ]] && limit=(-max_total_time="$seconds")
  # libFuzzer's parallel mode writes one log per job into the current folder.
  ((jobs > 1)) && limit+=(-jobs="$jobs" -workers="$jobs")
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
