#!/bin/bash
# Builds the libFuzzer programs with clang (sanitized, in build-fuzz-clang) and runs each for
# a bounded time, several at once. Not part of ctest or CI.
#
#   fuzz/run-fuzzers.sh [SECONDS] [TARGET...]     (SECONDS defaults to 60; JOBS=n in parallel;
#                                                 UNIT_TIMEOUT=s per input, 10 by default)
#
# Each target starts from its seeds in fuzz/corpus/<Name>/ and grows a working corpus in
# build-fuzz-clang/fuzz/work/<Name>/ (with the words of fuzz/dict/<Name>.dict, where there is
# one); crashes land in build-fuzz-clang/fuzz/findings/<Name>/.
# A crash input belongs in fuzz/corpus/<Name>/ once its fault is mended.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build_dir=${BUILD_DIR:-$source_dir/build-fuzz-clang}
seconds=${1:-60}
shift || true
jobs=${JOBS:-$(( $(nproc) > 2 ? $(nproc) - 1 : 1 ))}

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for file in "$here"/*Fuzzer.cpp; do
        name=$(basename "$file" Fuzzer.cpp)
        targets+=("$name")
    done
fi

# GCC is the reference compiler for warnings; clang adds its own about Qt macros.
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DORVANEIP_FUZZ=ON -DORVANEIP_WERROR=OFF >/dev/null
cmake --build "$build_dir" --target $(printf 'fuzz_%s ' "${targets[@]}")

out_dir=$build_dir/fuzz
mkdir -p "$out_dir/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

pids=()
stop_all() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT INT TERM

run_one() {
    local name=$1
    mkdir -p "$out_dir/work/$name" "$out_dir/findings/$name"
    local dict=()
    [ -f "$here/dict/$name.dict" ] && dict=(-dict="$here/dict/$name.dict")
    # -max_total_time bounds the run; timeout is the backstop should the fuzzer hang.
    timeout --kill-after=10 $((seconds + 60)) \
        "$out_dir/fuzz_$name" -max_total_time="$seconds" -timeout="${UNIT_TIMEOUT:-10}" -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$out_dir/findings/$name/" "${dict[@]}" \
        "$out_dir/work/$name" "$here/corpus/$name" >"$out_dir/logs/$name.log" 2>&1
}

# Findings of this run are the files newer than this stamp.
stamp=$out_dir/logs/.started
touch "$stamp"
status=0
for name in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_one "$name" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
pids=()

printf '%-18s %10s %8s %8s %s\n' target execs/s cov: ft: findings
for name in "${targets[@]}"; do
    log=$out_dir/logs/$name.log
    execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
    rate=$(( ${execs:-0} / (seconds > 0 ? seconds : 1) ))
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | awk '{print $2}')
    ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | awk '{print $2}')
    findings=$(find "$out_dir/findings/$name" -type f -newer "$stamp" | wc -l)
    printf '%-18s %10s %8s %8s %s\n' "$name" "$rate" "${cov:-?}" "${ft:-?}" "$findings"
done
exit $status
