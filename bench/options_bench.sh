#!/usr/bin/env bash
# Times `kalvent --keep TAGS,SHORTCUTURL IN OUT` and `kalvent --dates-only
# IN OUT` against the plain clean of the same export and against cat, and
# takes the peak memory of each.
# Usage: bench/options_bench.sh [path to kalvent]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kalvent=${1:-$top/build/kalvent}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The 64 MiB export of make_bookmarks.py, every link also given tags and a
# keyword the way browsers write them today.
python3 "$top/bench/make_bookmarks.py" 64 RAW.HTM
sed -E 's/(<A HREF="[^"]*") /\1 TAGS="news,tech" SHORTCUTURL="kw" /' RAW.HTM > IN.HTM
ls -l IN.HTM

hyperfine --warmup 2 --runs 10 --export-markdown options.md \
  -n "kalvent IN OUT" "$kalvent IN.HTM OUT.HTM 2>/dev/null" \
  -n "kalvent --keep TAGS,SHORTCUTURL IN OUT" "$kalvent --keep TAGS,SHORTCUTURL IN.HTM KEEP.HTM 2>/dev/null" \
  -n "kalvent --dates-only IN OUT" "$kalvent --dates-only IN.HTM DATES.HTM 2>/dev/null" \
  -n "cat IN > OUT" "cat IN.HTM > CAT.HTM"
cat options.md
ls -l OUT.HTM KEEP.HTM DATES.HTM | awk '{print $5, $9}'

# The same into outputs that do not exist yet: replacing a file whole makes
# ext4 write the new one out at the rename, a cost that grows with the output.
hyperfine --warmup 2 --runs 10 --export-markdown fresh.md \
  --prepare "rm -f OUT.HTM KEEP.HTM DATES.HTM" \
  -n "kalvent IN OUT, new OUT" "$kalvent IN.HTM OUT.HTM 2>/dev/null" \
  -n "kalvent --keep TAGS,SHORTCUTURL IN OUT, new OUT" "$kalvent --keep TAGS,SHORTCUTURL IN.HTM KEEP.HTM 2>/dev/null" \
  -n "kalvent --dates-only IN OUT, new OUT" "$kalvent --dates-only IN.HTM DATES.HTM 2>/dev/null"
cat fresh.md

echo
echo "| run | peak resident memory |"
echo "|---|---|"
for options in "" "--keep TAGS,SHORTCUTURL" "--dates-only"; do
  # shellcheck disable=SC2086
  kib=$( { /usr/bin/time -v "$kalvent" $options IN.HTM MEMORY.HTM 2>&1 >/dev/null; } | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}')
  echo "| kalvent $options IN OUT | $kib KiB |"
done
