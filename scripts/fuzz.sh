#!/usr/bin/env bash
# Fuzzes the readers of saved documents and of the working state with
# libFuzzer (clang), each for a bounded time, outside the normal test run:
#   ./scripts/fuzz.sh [SECONDS_PER_TARGET]      (default 60)
# The corpus grows in build-fuzz/corpus/; inputs that fail land in
# build-fuzz/artifacts/ and the script then exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
seconds=${1:-60}
build=${QM_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQM_FUZZ=ON -DQM_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_document fuzz_workingstate fuzz_make_seeds
mkdir -p "$build/seeds/document" "$build/seeds/workingstate" \
  "$build/corpus/document" "$build/corpus/workingstate" "$build/artifacts"
"$build/tests/fuzz/fuzz_make_seeds" "$build/seeds/document" "$build/seeds/workingstate"
status=0
for target in document workingstate; do
  echo "== fuzz_$target for ${seconds} s"
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$build/corpus/$target" "$build/seeds/$target" || status=1
done
exit $status
