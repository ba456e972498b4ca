#!/usr/bin/env bash
# Installs what is missing, builds the programs, makes a fresh demo machine with the product's
# uninstaller in its installation folder, and runs Uninstall.exe there. Arguments are passed on
# to Uninstall.exe (for example /S).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
bash setup/install-deps.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target uninstall_exe sevenzip_dll machine

demo="$PWD/$build/demo-machine"
rm -rf "$demo"
"$build/bin/machine" create "$demo" >/dev/null
install_dir="$demo/drive_c/Program Files (x86)/Orvy"
mkdir -p "$install_dir"
cp "$build/bin/Uninstall.exe" "$build/bin/7z.dll" "$install_dir/"

echo "== demo machine: $demo"
ORVY_MACHINE="$demo" ORVY_DISPLAY=headless "$install_dir/Uninstall.exe" "$@"
log="$(find "$demo/drive_c/Users" -name vanta_uninst.log | head -n 1)"
echo "== its log ($log, code page 936, shown as UTF-8):"
iconv -f GBK -t UTF-8 "$log" | tr -d '\r'
