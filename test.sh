#!/usr/bin/env bash
# Every test in a Release build, then again under AddressSanitizer and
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

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build/sanitize all "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDAVEL_SANITIZE=ON \
  -DBRINDAVEL_BENCHMARKS=OFF || status=1

echo "== ThreadSanitizer build and the tests labelled thread"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_build build/thread thread_tests "-L thread" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRINDAVEL_SANITIZE_THREAD=ON -DBRINDAVEL_BENCHMARKS=OFF || status=1

echo "== test.sh took $SECONDS s"
exit $status
