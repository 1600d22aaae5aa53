#!/usr/bin/env bash
# Installs what Quillmoss needs, builds it in Release and starts it.
# Arguments are passed on to the program (see ./scripts/run.sh --help).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
build=${QM_RUN_BUILD:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF >/dev/null
cmake --build "$build" --target quillmoss -j "$(nproc)"
app="$build/shell/quillmoss"

needs_window=1
for a in "$@"; do
  case "$a" in --replay|--help|-h|--version) needs_window=0 ;; esac
done
if [ "$needs_window" = 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset); replay a recording headless instead: $app --replay tests/shell/data/session.txt --export picture.png"
  exit 1
fi
exec "$app" "$@"
