#!/usr/bin/env bash
# Every test, twice: a Release build, then a build under AddressSanitizer and
# UndefinedBehaviorSanitizer. Installs what is missing first.
set -uo pipefail
cd "$(dirname "$0")"
tools/install-deps || exit 1
jobs=$(nproc)
status=0

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DBRINDAVEL_WERROR=ON "$@" >/dev/null || return 1
  cmake --build "$dir" -j"$jobs" || return 1
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600)
}

echo "== Release build and tests"
run_build build/release -DCMAKE_BUILD_TYPE=Release || status=1
echo "== AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDAVEL_SANITIZE=ON -DBRINDAVEL_BENCHMARKS=OFF || status=1
exit $status
