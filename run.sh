#!/usr/bin/env bash
# Installs what is missing, builds what changed, and starts brindavel with the
# arguments given. Without arguments on a machine without a sound card it
# starts on the simulated card with 100nF||22k; where there is no display it
# runs in the console (Ctrl+C ends it).
#   BRINDAVEL_BUILD=DIR ./run.sh ...   builds and runs in DIR instead of
#   build/run; a DIR already configured keeps its own options (the tests
#   point it at the build they come from, so the tree is not built again).
set -euo pipefail
# The meter runs where it was started from: its calibration file and any
# recording named are found there. Only the build happens in the tree.
root=$(cd "$(dirname "$0")" && pwd)
build=${BRINDAVEL_BUILD:-$root/build/run}

# A card the meter can use plays and records.
has_sound_card() {
  if command -v aplay >/dev/null 2>&1 && command -v arecord >/dev/null 2>&1; then
    aplay -l 2>/dev/null | grep -q '^card ' && arecord -l 2>/dev/null | grep -q '^card '
  else
    [ -r /proc/asound/cards ] && grep -q '^ *[0-9]' /proc/asound/cards
  fi
}

has_display() {
  [ -n "${DISPLAY:-}" ] || return 1
  if command -v xdpyinfo >/dev/null 2>&1; then
    timeout 10 xdpyinfo >/dev/null 2>&1
  fi
}

"$root/tools/install-deps" run

mkdir -p "$build"
log="$build/run-build.log"
configure=(cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRINDAVEL_TESTS=OFF
           -DBRINDAVEL_BENCHMARKS=OFF)
[ -f "$build/CMakeCache.txt" ] && [ -n "${BRINDAVEL_BUILD:-}" ] && configure=(true)
if ! { "${configure[@]}" &&
       cmake --build "$build" -j"$(nproc)" --target brindavel brindavel-tone; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run.sh: the build failed; the whole log is in $log" >&2
  exit 1
fi

args=("$@")
if [ ${#args[@]} -eq 0 ] && ! has_sound_card; then
  echo "run.sh: no sound card found; starting on the simulated card with 100nF||22k" >&2
  args=(--simulate "100nF||22k")
fi
console=no
for a in "${args[@]}"; do
  case "$a" in --console|--help|-h|--version) console=yes ;; esac
done
if [ "$console" = no ] && ! has_display; then
  echo "run.sh: no display; the meter runs in the console (Ctrl+C ends it)" >&2
  args+=(--console)
fi

exec "$build/program/brindavel" "${args[@]}"
