#!/usr/bin/env bash
# A build folder the test command makes anew, under folders whose paths hold blanks, Cyrillic letters, an
# apostrophe or an ampersand, builds again only what changed: a second build compiles nothing, and a touched header
# compiles the one file that includes it. (Ninja under a path with an apostrophe recompiled everything every time.)
# generatorKeepsBuildsIncremental.sh SOURCE_ROOT
set -euo pipefail
. "$1/cmake/buildGenerator.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
compiled() { cmake --build "$1" 2>&1 | grep -c "Building CXX object" || true; }
for name in "plain" "Мои проекты, with blanks" "it's here" "one & two"; do
  src="$work/$name/src" bin="$work/$name/build"
  mkdir -p "$src"
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(p CXX)\nadd_executable(a a.cpp b.cpp)\n' >"$src/CMakeLists.txt"
  printf '#include "a.h"\nint b();\nint main() { return A + b(); }\n' >"$src/a.cpp"
  printf 'int b() { return 0; }\n' >"$src/b.cpp"
  printf '#define A 0\n' >"$src/a.h"
  # shellcheck disable=SC2046
  cmake -S "$src" -B "$bin" $(buildGenerator "$bin" "$src") >/dev/null
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$bin/CMakeCache.txt")
  first=$(compiled "$bin")
  again=$(compiled "$bin")
  touch "$src/a.h"
  touched=$(compiled "$bin")
  echo "$name ($generator): $first compiled, then $again, then $touched after the header"
  if [ "$first" -ne 2 ] || [ "$again" -ne 0 ] || [ "$touched" -ne 1 ]; then
    echo "FAILED: under \"$name\" with $generator a build does not build only what changed" >&2
    failed=1
  fi
done
exit "$failed"
