#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the README's C example
# against the installed copy only: once through pkg-config, once through a
# small CMake project with find_package. Both programs must run and print the
# library's version and a deflated size.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in lib/lib_Pexilar30.so lib/lib_Pexilar30.so.3 lib/lib_Pexilar30.so.3.0.42 \
         include/pexilar30/pexilar30.h include/pexilar30/pexilar_win.h lib/pkgconfig/pexilar30.pc \
         lib/cmake/Pexilar30/Pexilar30Config.cmake lib/cmake/Pexilar30/Pexilar30ConfigVersion.cmake; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
[ "$(readlink "$prefix/lib/lib_Pexilar30.so.3")" = lib_Pexilar30.so.3.0.42 ] || { echo "soname link" >&2; exit 1; }
if ls "$prefix/lib"/*.a >/dev/null 2>&1; then echo "a static library was installed" >&2; exit 1; fi

# The example exactly as the README shows it.
sed -n '/^```c$/,/^```$/p' "$source/README.md" | sed '1d;$d' >"$work/example.c"
[ -s "$work/example.c" ] || { echo "no C example in the README" >&2; exit 1; }

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion pexilar30)" = 3.0.42 ] || { echo "pkg-config version" >&2; exit 1; }
# shellcheck disable=SC2046
cc "$work/example.c" -o "$work/with_pkgconfig" $(pkg-config --cflags --libs pexilar30)

mkdir "$work/project"
cp "$work/example.c" "$work/project/"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(uses_pexilar C)
find_package(Pexilar30 3.0 REQUIRED)
add_executable(with_cmake example.c)
target_link_libraries(with_cmake PRIVATE Pexilar30::Pexilar30)
CMAKE
cmake -S "$work/project" -B "$work/project/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/project/build" >/dev/null

for program in "$work/with_pkgconfig" "$work/project/build/with_cmake"; do
  out=$(LD_LIBRARY_PATH=$prefix/lib "$program")
  echo "$out"
  [[ $out =~ ^PX\ 3\.0\.42\.1:\ 27\ bytes\ deflated\ to\ [1-9][0-9]*\ \(error\ 0\)$ ]] ||
    { echo "unexpected output from $program" >&2; exit 1; }
  # The program must have used the installed library, not the build tree's.
  # (ldd's whole output first: with pipefail, grep -q closing the pipe early
  # would fail the check whenever ldd was still writing.)
  libs=$(LD_LIBRARY_PATH=$prefix/lib ldd "$program")
  [[ $libs == *"$prefix/lib/lib_Pexilar30.so.3"* ]] ||
    { echo "$program does not load the installed library" >&2; exit 1; }
done
