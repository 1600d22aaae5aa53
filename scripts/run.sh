#!/usr/bin/env bash
# Installs what Quillmoss needs, builds it in Release and starts it.
# Arguments are passed on to the program (see ./scripts/run.sh --help).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QM_RUN_BUILD:-build-release}
app="$build/shell/quillmoss"

# Help and version need no fresh build when a program is already there.
for a in "$@"; do
  case "$a" in
    --help|-h|--version)
      if [ -x "$app" ]; then
        exec "$app" "$@"
      fi
      echo "building Quillmoss first..."
      break
      ;;
  esac
done

./scripts/deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF >/dev/null
cmake --build "$build" --target quillmoss -j "$(nproc)"
# Without a display the program says so itself, with the commands that work headless.
exec "$app" "$@"
