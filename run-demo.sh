#!/usr/bin/env bash
# Installs what is missing, builds the programs and runs Uninstall.exe.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
bash setup/install-deps.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target uninstall_exe
"$build/bin/Uninstall.exe" "$@"
