#!/usr/bin/env bash
# The toolkit as another project meets it: installs the build into a fresh
# prefix, compiles every installed header on its own, builds the outside
# program with find_package (shared and static) and with pkg-config (the
# loader told of the prefix, or the prefix built in), runs them headless,
# builds the README's example, and builds the tour from the installed tree
# alone.
#   installed_package_test.sh BUILD_DIR SOURCE_DIR WORK_DIR [CXX_FLAGS]
set -euo pipefail
build=$1 source=$2 work=$3 flags=${4:-}
prefix=$work/prefix
rm -rf "$work" && mkdir -p "$work"

cmake --install "$build" --prefix "$prefix" --strip >/dev/null

# Stripped, as the README's install line promises: no debug information in
# the programs or the shared libraries.
while read -r binary; do
  if readelf -S --wide "$binary" | grep '\.debug_' >/dev/null; then
    echo "not stripped: $binary" >&2
    exit 1
  fi
done < <(find "$prefix/bin" "$prefix/lib" -type f \( -perm -u+x -o -name '*.so.*' \))

# Nothing of the terminal or SDL backends, and each header complete.
if find "$prefix/include" -path '*/terminal/*' -o -path '*/sdl/*' | grep .; then
  echo "backend headers were installed" >&2
  exit 1
fi
while read -r header; do
  name=${header#"$prefix/include/"}
  echo "#include <$name>" | g++ -std=c++20 $flags -fsyntax-only -x c++ - -I"$prefix/include" ||
    { echo "not complete on its own: $name" >&2; exit 1; }
done < <(find "$prefix/include" -name '*.h')

# The README's example, with the prefix's include folder alone.
sed -n '/^```cpp$/,/^```$/p' "$source/README.md" | sed '1d;$d' >"$work/hello.cpp"
g++ -std=c++20 $flags -fsyntax-only -I"$prefix/include" "$work/hello.cpp" ||
  { echo "the README's example does not build with -I PREFIX/include" >&2; exit 1; }

cmake -S "$source/tests/end_to_end/outside" -B "$work/outside" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$work/outside" -j "$(nproc)" >/dev/null
"$work/outside/outside_shared" | tail -1
"$work/outside/outside_static" | tail -1

# lib/ or Debian's multiarch lib/<triplet>/, as CMAKE_INSTALL_LIBDIR has it.
pc_file=$(find "$prefix" -name kalvent-toolkit.pc)
export PKG_CONFIG_PATH=${pc_file%/*}
libdir=$(pkg-config --variable=libdir kalvent-toolkit)
# shellcheck disable=SC2046
g++ -std=c++20 $flags -o "$work/outside_pkg_config" "$source/tests/end_to_end/outside/outside_program.cpp" \
  $(pkg-config --cflags --libs kalvent-toolkit)
LD_LIBRARY_PATH=$libdir "$work/outside_pkg_config" | tail -1
# The README's line for a prefix the loader does not know: the library
# folder built into the program.
# shellcheck disable=SC2046
g++ -std=c++20 $flags -o "$work/outside_rpath" "$source/tests/end_to_end/outside/outside_program.cpp" \
  $(pkg-config --cflags --libs kalvent-toolkit) \
  -Wl,-rpath,"$(pkg-config --variable=libdir kalvent-toolkit)"
env -u LD_LIBRARY_PATH "$work/outside_rpath" | tail -1

# The README's example program and its CMakeLists.txt, as a reader copies them.
mkdir -p "$work/readme"
sed -n '/^```cpp$/,/^```$/p' "$source/README.md" | sed '1d;$d' >"$work/readme/hello.cpp"
sed -n '/^```cmake$/,/^```$/p' "$source/README.md" | sed '1d;$d' >"$work/readme/CMakeLists.txt"
cmake -S "$work/readme" -B "$work/readme/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$work/readme/build" >/dev/null
# Started with no terminal it reports the error as the programs do.
status=0
err=$(setsid "$work/readme/build/hello" </dev/null 2>&1 >/dev/null) || status=$?
if [[ $status -ne 2 || $err != "hello: No terminal: run it in a terminal" ]]; then
  echo "the README's example without a terminal: status $status, '$err'" >&2
  exit 1
fi

cmake -S "$source/examples/toolkit-tour" -B "$work/tour" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$work/tour" -j "$(nproc)" >/dev/null
"$work/tour/kalvent-tour" --picture "$work/tour.png" --keys '{Esc}'
test -s "$work/tour.png"
echo "installed package: headers, find_package, pkg-config and the tour all build and run"
