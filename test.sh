#!/usr/bin/env bash
# Every test in a Release build, clang-tidy's checks over the program's
# folders, then the tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the tests whose threads ThreadSanitizer
# checks (label "thread") in a third, small build. Installs what is missing
# first. Each build is made once: the tests that run the program or run.sh
# use the build they belong to.
set -uo pipefail
cd "$(dirname "$0")"
tools/install-deps test || exit 1
jobs=$(nproc)
status=0

# run_build DIR TARGET CTEST-OPTIONS CMAKE-OPTIONS...: configure, build the
# target, run the tests ctest selects with the options given.
run_build() {
  local dir=$1 target=$2 select=$3
  shift 3
  local started=$SECONDS result=0
  cmake -S . -B "$dir" -DBRINDAVEL_WERROR=ON "$@" >/dev/null &&
    cmake --build "$dir" -j"$jobs" --target "$target" || result=1
  echo "-- $dir built in $((SECONDS - started)) s"
  if [ $result -eq 0 ]; then
    started=$SECONDS
    # shellcheck disable=SC2086 # the options are words on purpose
    (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$jobs" --timeout 600 $select) || result=1
    echo "-- $dir tested in $((SECONDS - started)) s"
  fi
  return $result
}

echo "== Release build and tests"
run_build build/release all "" -DCMAKE_BUILD_TYPE=Release || status=1

# The sanitizer builds: -O1 is what the sanitizers are made for and compiles
# far faster than -O2; line tables (-g1) are all a report's stack needs. They
# leave out the benchmarks and the tests of the tree (label tree), which the
# Release build has run.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  -DBRINDAVEL_BENCHMARKS=OFF -DBRINDAVEL_TREE_TESTS=OFF)

echo "== clang-tidy over the program's folders"
started=$SECONDS
tools/clang-tidy || status=1
echo "-- clang-tidy took $((SECONDS - started)) s"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build/sanitize all "" "${sanitizer_flags[@]}" -DBRINDAVEL_SANITIZE=ON || status=1

echo "== ThreadSanitizer build and the tests labelled thread"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_build build/thread thread_tests "-L thread" "${sanitizer_flags[@]}" \
  -DBRINDAVEL_SANITIZE_THREAD=ON || status=1

echo "== test.sh took $SECONDS s"
exit $status
