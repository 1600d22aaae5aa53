#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer and runs them through CTest,
# then runs each test program once more as one process with its tests in shuffled order, so that a
# test depending on what an earlier one left behind fails here. The shuffle seed changes from run to
# run and is printed; QM_TEST_SEED=N repeats a run's order.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
./scripts/deps.sh
build=${QM_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
ctest --output-on-failure -j "$(nproc)"

# Google Test takes seeds from 1 to 99999.
seed=${QM_TEST_SEED:-$(( $(date +%s) % 99999 + 1 ))}
echo "Shuffled run, seed $seed (repeat with QM_TEST_SEED=$seed ./scripts/test.sh)"
# As many programs at once as there are cores (they keep their files apart,
# as under CTest), the largest first; their reports follow in name order.
logs=$(mktemp -d)
run_shuffled() {
  local rc=0
  "$1" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1 >"$logs/$(basename "$1").log" 2>&1 || rc=$?
  echo "$rc" >"$logs/$(basename "$1").rc"
}
for exe in $(ls -S tests/test_*); do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  run_shuffled "$exe" &
done
wait || true
failed=()
for exe in tests/test_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  name=$(basename "$exe")
  if [ "$(cat "$logs/$name.rc" 2>/dev/null)" = 0 ]; then
    echo "  $name: passed"
  else
    cat "$logs/$name.log"
    echo "  $name: FAILED (repeat: $build/$exe --gtest_shuffle --gtest_random_seed=$seed)"
    failed+=("$name")
  fi
done
rm -rf "$logs"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Shuffled run failed in: ${failed[*]} (seed $seed)"
  exit 1
fi
