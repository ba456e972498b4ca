#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan + libFuzzer) and runs each in turn.
#   fuzz/run.sh [seconds per target, default 180] [target ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-180}"
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(fuzz_xml_archive fuzz_sevenzip fuzz_signature fuzz_lnk fuzz_profile fuzz_server_answers)
build="$root/build-fuzz"

cmake -S "$root" -B "$build" -G Ninja -DORVY_FUZZ=ON -DORVY_BUILD_TESTS=OFF -DORVY_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target "${targets[@]}" -j2

for target in "${targets[@]}"; do
  seeds="$root/fuzz/seeds/${target#fuzz_}"
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/findings/$target"
  echo "== $target for ${seconds}s"
  "$build/bin/$target" "$corpus" "$seeds" -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=512 -malloc_limit_mb=512 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$build/findings/$target/"
done
