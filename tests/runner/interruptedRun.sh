#!/usr/bin/env bash
# An interrupted test command ends everything it started and says so. A cut-down run of one browser file
# (scripts/test with VX_TEST_BROWSER_FILES, on a build folder of its own) is interrupted once the file's demo,
# browser, watchdog and session guards run. The file is one that never ends by itself once its console is up
# (fixtures/neverEnds.mjs, in a folder of links to the browser tests' own): whatever the machine's load, the run is
# still in that file when it is interrupted. By Ctrl+C (SIGINT to its process group, as a terminal sends it), by
# SIGTERM, and by its build folder removed under it. Each time, nothing it started may be left once it has ended,
# and its closing table must say that it was interrupted and count none of the tests of the run before it, whose
# ctest log the build folder holds. Prints its cases as TAP.
# interruptedRun.sh SOURCE_ROOT BUILD_DIR (a normal build with what the browser tests need)
set -uo pipefail
src=$(cd "$1" && pwd)
real=$(cd "$2" && pwd)
file=neverEnds.test.mjs
work=$(mktemp -d)
# The browser tests' folder as links, with the never-ending file among its test files; its runner (tests/e2e/run)
# runs the files of the folder it lies in.
e2e="$work/source/tests/e2e"
mkdir -p "$e2e"
for entry in "$src"/tests/e2e/*; do
  case "${entry##*/}" in *.test.mjs) ;; *) ln -s "$entry" "$e2e/${entry##*/}" ;; esac
done
sed "s#'\.\./consoleDemo\.mjs'#'./consoleDemo.mjs'#" "$src/tests/e2e/fixtures/neverEnds.mjs" >"$e2e/$file"
# Every process of a case carries its mark in its environment: what is left is found by it.
mark=
leftOf() { grep -lzxF -- "VX_INTERRUPTED_RUN=$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3; }
cleanup() {
  local left=()
  [ -z "$mark" ] || mapfile -t left < <(leftOf "$mark")
  [ ${#left[@]} -eq 0 ] || kill -KILL "${left[@]}" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A build folder of the case's own, which it may remove: the real one's programs through links, its own tests
# folder with the one browser entry, and in its ctest log a whole earlier run.
makeBuild() {
  local build=$1 entry
  mkdir -p "$build/tests/Testing/Temporary"
  for entry in "$real"/*; do
    case "${entry##*/}" in tests | e2e | stress | demo | Testing) ;; *) ln -s "$entry" "$build/${entry##*/}" ;; esac
  done
  cat >"$build/tests/CTestTestfile.cmake" <<EOF
add_test([=[e2e.${file%.test.mjs}]=] "$e2e/run" "$build" "$e2e/$file")
set_tests_properties([=[e2e.${file%.test.mjs}]=] PROPERTIES LABELS "e2e" TIMEOUT "900" SKIP_RETURN_CODE "77")
EOF
  {
    for n in $(seq 1 49); do printf '== e2e earlier%d.test.mjs\n# tests 8\n# skip 0\n' "$n"; done
    printf '== page chromium\n== page firefox\n'
  } >"$build/tests/Testing/Temporary/LastTest.log"
}

# Waits until the case's file has its demo's console, its browser, its watchdog and its session guards running.
running() {
  local pid comm seen=
  for pid in $(leftOf "$1"); do
    comm=$(cat "/proc/$pid/comm" 2>/dev/null) || continue
    case "$comm" in socat) seen+=s ;; vxc) seen+=v ;; chrom* | headless*) seen+=c ;; sleep | timeout) seen+=w ;; esac
  done
  [[ $seen == *s* && $seen == *v* && $seen == *c* && $seen == *w* ]]
}

case=0
failed=0
# runCase NAME HOW: HOW is int, term or removed.
runCase() {
  local name=$1 how=$2 build out pid code problems=() left=()
  case=$((case + 1))
  mark="$work/case$case"
  build="$work/case$case/build"
  out="$work/case$case/out"
  makeBuild "$build"
  # As a terminal starts it: a process group of its own, SIGINT and SIGTERM at their defaults (a test runner may
  # have started this script with SIGINT ignored).
  setsid env --default-signal=INT,TERM VX_INTERRUPTED_RUN="$mark" VX_TEST_BROWSER_FILES="$file" \
    VX_TEST_BUILD="$build" bash "$src/scripts/test" >"$out" 2>&1 </dev/null &
  pid=$!
  local up=0
  for _ in $(seq 1 3000); do
    if running "$mark"; then up=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$up" -eq 0 ]; then
    problems+=("the file's demo, browser, watchdog and session guards never ran together")
  fi
  case "$how" in
    int) kill -INT -- "-$pid" ;;
    term) kill -TERM "$pid" ;;
    # What the run still writes there (a demo's terminal folders) can leave a folder behind a first removal, as it
    # would a user's: removed again until it is gone.
    removed) for _ in $(seq 1 50); do rm -rf "$build" 2>/dev/null; [ -e "$build" ] || break; sleep 0.1; done ;;
  esac
  # The run ends within seconds; this is only the safety net.
  for _ in $(seq 1 3000); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    problems+=("the run had not ended five minutes after it was interrupted")
    kill -KILL -- "-$pid" 2>/dev/null
  fi
  code=0
  wait "$pid" || code=$?
  # What the run started has ended when the run has: looked for again for a little while only as a safety net.
  for _ in $(seq 1 20); do
    mapfile -t left < <(leftOf "$mark")
    [ ${#left[@]} -eq 0 ] && break
    sleep 0.1
  done
  if [ ${#left[@]} -gt 0 ]; then
    problems+=("left running: $(ps -o args= -p "$(IFS=,; echo "${left[*]}")" | cut -c1-80 | paste -sd ';')")
    kill -KILL "${left[@]}" 2>/dev/null
  fi
  [ "$code" -ne 0 ] || problems+=("the run ended with success")
  grep -q '^== interrupted: ' "$out" || problems+=("the run did not say that it was interrupted")
  grep -qE '^ +[0-9:]+ +[0-9:]+ +- +browser tests +INTERRUPTED$' "$out" ||
    problems+=("the closing table does not show the browser tests cut short")
  grep -qx '  browser tests: 0 of 1 files ran, the page.s modules in 0 of 0 engines, 0 tests, 0 skipped' "$out" ||
    problems+=("the closing table does not count only what this run ran: $(grep '^  browser tests:' "$out")")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok $case - $name"
  else
    failed=$((failed + 1))
    echo "not ok $case - $name"
    printf '#   %s\n' "${problems[@]}"
    echo "#   the run's output:"
    sed 's/^/#   | /' "$out"
  fi
}

runCase "Ctrl+C ends the run and all it started, and its table says so and counts only this run" int
runCase "SIGTERM ends the run and all it started, and its table says so and counts only this run" term
runCase "a build folder removed under the run ends it and all it started, and its table says so" removed
echo "1..$case"
echo "# tests $case"
echo "# pass $((case - failed))"
echo "# fail $failed"
[ "$failed" -eq 0 ]
