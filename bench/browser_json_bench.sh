#!/usr/bin/env bash
# In one run, side by side: kalvent cleaning a 50 MB Chromium Bookmarks file
# against jq's walk that deletes the same dates; `--dates-only` against the
# plain clean of the 64 MiB export into standard output; and replacing its
# output against the plain clean plus cat writing the same output.
# Usage: bench/browser_json_bench.sh [path to kalvent]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kalvent=$(realpath "${1:-$top/build/kalvent}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 "$top/bench/make_chromium_bookmarks.py" 50 Bookmarks
python3 "$top/bench/make_bookmarks.py" 64 RAW.HTM
sed -E 's/(<A HREF="[^"]*") /\1 TAGS="news,tech" SHORTCUTURL="kw" /' RAW.HTM > IN.HTM
"$kalvent" --dates-only IN.HTM DATES.HTM 2>/dev/null
ls -l Bookmarks IN.HTM DATES.HTM | awk '{print $5, $9}'

walk='walk(if type == "object" then del(.date_added, .date_modified, .date_last_used) else . end)'
hyperfine -N --warmup 2 --runs 10 --export-markdown json.md \
  -n "kalvent Bookmarks -" "$kalvent --quiet Bookmarks -" \
  -n "jq walk del Bookmarks" "jq '$walk' Bookmarks"
cat json.md

# -N: no shell, standard output to /dev/null.
hyperfine -N --warmup 3 --runs 30 --export-markdown stdout.md \
  -n "kalvent IN -" "$kalvent --quiet IN.HTM -" \
  -n "kalvent --dates-only IN -" "$kalvent --quiet --dates-only IN.HTM -"
cat stdout.md

# Replacing outputs that exist, as the runs before left them; cat writes the
# --dates-only output's bytes into a file the same way.
hyperfine --warmup 3 --runs 30 --export-markdown replace.md \
  -n "kalvent IN OUT" "$kalvent --quiet IN.HTM OUT.HTM" \
  -n "kalvent --dates-only IN OUT" "$kalvent --quiet --dates-only IN.HTM DATES.HTM" \
  -n "cat DATES > COPY" "cat DATES.HTM > COPY.HTM"
cat replace.md
