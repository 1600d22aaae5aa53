#!/usr/bin/env bash
# Release build of bench/ and one run of every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
build=${QM_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF -DQM_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
for b in "$build"/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
