#!/usr/bin/env bash
# Installs what is missing, builds what changed, and starts brindavel.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DBRINDAVEL_TESTS=OFF -DBRINDAVEL_BENCHMARKS=OFF >/dev/null
cmake --build build/run -j"$(nproc)" --target brindavel >/dev/null
exec build/run/window/brindavel "$@"
