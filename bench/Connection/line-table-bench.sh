#!/bin/sh
# The line table's memory, in a network namespace where the delays of the rows are really
# measured: what 10,000 loaded lines take (heap in use, mapped chunks included) against the
# same lines as compact JSON (goal: <= 1.5x), and what the heap keeps per page over 1,000 pages
# browsed after the first 100 (goal: <= 1 kB a page).
# Needs root. Usage: bench/Connection/line-table-bench.sh [BUILD_DIR]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../lib.sh"
build="${1:-$here/../../build}"
table="$build/bench/Connection/bench_line_table"
needs_root line-table-bench
[ -x "$table" ] || { echo "line-table-bench: $table not built" >&2; exit 2; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-line-table.XXXXXX") || exit 1
make_namespace table

QT_QPA_PLATFORM=offscreen in_ns "$table" --benchmark_filter='Memory' --benchmark_format=json \
    >"$scratch/out.json" 2>"$scratch/err" || { cat "$scratch/err"; exit 1; }
/usr/bin/python3 - "$scratch/out.json" >"$scratch/figures" <<'PY' || exit 1
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
print(runs["BM_MemoryOf10000Lines"]["bytes_per_line"], runs["BM_MemoryOf10000Lines"]["lines_MB"],
      runs["BM_MemoryOf10000Lines"]["json_bytes_per_line"])
print(runs["BM_MemoryOver1000Pages"]["bytes_per_page"], runs["BM_MemoryOver1000Pages"]["remembered_addresses"])
PY
read -r per_line lines_mb json_per_line <<EOF2
$(sed -n 1p "$scratch/figures")
EOF2
read -r per_page remembered <<EOF2
$(sed -n 2p "$scratch/figures")
EOF2
[ -n "${per_page:-}" ] && [ -n "${per_line:-}" ] && [ -n "${json_per_line:-}" ] ||
    { echo "line-table-bench: no figures" >&2; exit 1; }
echo "10,000 lines: $lines_mb MB of heap"
echo "after 1,000 pages the latency cache remembers $remembered addresses"
result "10,000 line records, heap bytes a line / their JSON" "$per_line" \
    "$json_per_line (ratio $(ratio "$per_line" "$json_per_line"))" "<= 1.5x" \
    "$(verdict "$per_line" "$json_per_line" 1.5)"
verdict=$(awk -v b="$per_page" 'BEGIN { print (b <= 1024) ? "met" : "missed" }')
result "heap kept per page, pages 100-1000 (bytes)" "$per_page" "-" "<= 1024 bytes a page" "$verdict"
exit "$bench_missed"
