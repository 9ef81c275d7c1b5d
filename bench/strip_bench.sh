#!/usr/bin/env bash
# Times `kalvent IN OUT` against GNU sed doing the same edit and against
# `cat IN > OUT`, and takes the peak memory of kalvent for two file sizes.
# Usage: bench/strip_bench.sh [path to kalvent]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kalvent=${1:-$top/build/kalvent}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for mib in 16 64 256; do python3 "$top/bench/make_bookmarks.py" "$mib" "IN$mib.HTM"; done

sed_edit='s/(<[Aa] [Hh][Rr][Ee][Ff]="[^"]*")[^>]*>/\1>/g; s/(<[Hh]3)[^>]*>/\1>/g'
hyperfine --warmup 1 --runs 5 --export-markdown times.md \
  -n "kalvent IN OUT" "$kalvent IN64.HTM OUT.HTM 2>/dev/null" \
  -n "sed" "sed -E '$sed_edit' IN64.HTM > SED.HTM" \
  -n "cat IN > OUT" "cat IN64.HTM > CAT.HTM"
cat times.md

# Both passes in one stream, from standard input to standard output.
hyperfine --warmup 1 --runs 10 --export-markdown stream.md \
  -n "kalvent - - < IN > OUT" "$kalvent - - < IN64.HTM > STREAM.HTM 2>/dev/null" \
  -n "cat < IN > OUT" "cat < IN64.HTM > CAT.HTM"
cat stream.md
"$kalvent" - - < IN64.HTM > STREAM.HTM 2>/dev/null

# A new output is not flushed to the disk before it takes its name; a
# replaced one is (so a crash cannot leave the old file empty).
hyperfine --warmup 1 --runs 5 --prepare "rm -f NEW.HTM" --export-markdown new.md \
  -n "kalvent IN NEW (new output)" "$kalvent IN64.HTM NEW.HTM 2>/dev/null"
cat new.md

# The edit sed makes is the same for files that meet the cleaner's rules.
"$kalvent" IN64.HTM OUT.HTM 2>/dev/null
sed -E "$sed_edit" IN64.HTM > SED.HTM
cmp -s OUT.HTM SED.HTM && echo "kalvent and sed give the same bytes" || echo "kalvent and sed differ"
cmp -s OUT.HTM STREAM.HTM && echo "the stream gives the file's bytes" || echo "the stream differs"

echo
echo "| file | peak resident memory of kalvent IN OUT |"
echo "|---|---|"
for mib in 16 256; do
  kib=$( { /usr/bin/time -v "$kalvent" "IN$mib.HTM" OUT.HTM 2>&1 >/dev/null; } | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}')
  echo "| $mib MiB | $kib KiB |"
done
echo
echo "| file | peak resident memory of kalvent - - < IN > OUT |"
echo "|---|---|"
for mib in 16 256; do
  kib=$( { /usr/bin/time -v "$kalvent" - - < "IN$mib.HTM" 2>&1 >/dev/null; } | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}')
  echo "| $mib MiB | $kib KiB |"
done
