#!/usr/bin/env bash
# Builds the fuzz targets with clang, ASan and UBSan and runs one of them.
# Usage: fuzz/run.sh config|layout|language|profile_file|macro_file|import_play [seconds, default 300]
# Findings (crash-*, leak-*, timeout-*) are written to build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/run.sh config|layout|language|profile_file|macro_file|import_play [seconds]}
seconds=${2:-300}
build=${KEYVANE_FUZZ_BUILD:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKEYVANE_FUZZ=ON -DKEYVANE_SANITIZE=ON -DKEYVANE_TESTS=OFF -DKEYVANE_BENCH=OFF >/dev/null
cmake --build "$build" --target "fuzz_$target" -j2
work="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$work" "$findings"
dict=()
[ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
exec "$build/bin/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$findings/" "${dict[@]}" "$work" "fuzz/corpus/$target"
