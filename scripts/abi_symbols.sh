#!/usr/bin/env bash
# The shared libraries' stated ABI: the dynamic symbols each exports,
# demangled and sorted, as abi/<library>.symbols keeps them.
#   abi_symbols.sh check LIBRARY.so...   fails on any symbol added or removed
#   abi_symbols.sh update LIBRARY.so...  writes the lists afresh (review the diff)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-}
shift || true
if [[ $mode != check && $mode != update ]] || (($# == 0)); then
  echo "usage: abi_symbols.sh check|update LIBRARY.so..." >&2
  exit 2
fi

exported() {
  # Defined dynamic symbols, their address and kind dropped.
  nm --dynamic --defined-only --demangle "$1" | sed -E 's/^[0-9a-f]+ [A-Za-z] //' | LC_ALL=C sort
}

status=0
for library in "$@"; do
  name=$(basename "$library")
  list=$top/abi/${name%%.so*}.symbols
  if [[ $mode == update ]]; then
    exported "$library" >"$list"
    echo "abi_symbols: $(wc -l <"$list") symbols in ${list#"$top/"}"
  elif ! changes=$(diff -u "$list" <(exported "$library")); then
    echo "abi_symbols: $name exports other symbols than ${list#"$top/"} (+ added, - removed):" >&2
    grep -E '^[-+][^-+]' <<<"$changes" >&2 || true
    status=1
  fi
done
exit $status
