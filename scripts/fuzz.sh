#!/usr/bin/env bash
# Fuzzes the readers of saved documents, of the working state, of history
# steps and of layered exchange files, and the XML check against the property-list parser, with
# libFuzzer (clang), each for a bounded time, outside the normal test run:
#   ./scripts/fuzz.sh [SECONDS_PER_TARGET]      (default 60)
# Inputs reach 1 MB, so that deep nesting and many layers are within reach,
# and a dictionary of property-list tokens (tests/fuzz/plist.dict) helps the
# fuzzers build them. The corpus grows in build-fuzz/corpus/; inputs that
# fail land in build-fuzz/artifacts/ and the script then exits non-zero.
# QM_FUZZ_LOCK names a lock file the build step holds, for machines where
# builds take turns.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
seconds=${1:-60}
build=${QM_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQM_FUZZ=ON -DQM_TESTS=OFF >/dev/null
targets=(document workingstate plistxml history openraster)
lock=()
[ -n "${QM_FUZZ_LOCK:-}" ] && lock=(flock "$QM_FUZZ_LOCK")
"${lock[@]}" cmake --build "$build" --target "${targets[@]/#/fuzz_}" fuzz_make_seeds
for target in "${targets[@]}"; do
  mkdir -p "$build/seeds/$target" "$build/corpus/$target"
done
mkdir -p "$build/artifacts"
"$build/tests/fuzz/fuzz_make_seeds" "$build/seeds/document" "$build/seeds/workingstate" "$build/seeds/plistxml"
# A small exchange file and its damaged variants (python3's zip writer).
python3 tests/controller/ora_tool.py seeds "$build/seeds/openraster" >/dev/null
status=0
for target in "${targets[@]}"; do
  echo "== fuzz_$target for ${seconds} s"
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -max_len=1048576 -dict=tests/fuzz/plist.dict \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$build/corpus/$target" "$build/seeds/$target" || status=1
done
exit $status
