#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build folder for a set time from its kept corpus and the
# fresh seeds, and prints one line per target: executions, corpus size, findings.
# Usage: run_fuzz.sh BUILD SECONDS [TARGET...]
set -uo pipefail
BUILD=$1
SECONDS_EACH=$2
shift 2
cd "$BUILD"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for t in fuzz_*; do [ -x "$t" ] && targets+=("${t#fuzz_}"); done
fi
# Scratch files on memory when it is there: the file readers write on every run.
[ -d /dev/shm ] && export TMPDIR=/dev/shm
# The address sanitizer fills the first 4 KiB of every allocation and keeps 256 MiB of freed
# memory aside; the toolkit's string formatting allocates 4 KiB a call, which made the XML
# targets run at a few inputs a second. A smaller quarantine still catches a use after free.
export ASAN_OPTIONS=${ASAN_OPTIONS:-max_malloc_fill_size=0:quarantine_size_mb=16}
found=0
summary=""
for t in "${targets[@]}"; do
    mkdir -p "corpus/$t" "findings/$t" "logs"
    echo "== fuzz_$t for ${SECONDS_EACH} s"
    ./"fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="findings/$t/" "corpus/$t" "seeds/$t" \
        >"logs/$t.log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "logs/$t.log" | tail -1)
    files=$(find "corpus/$t" -type f | wc -l)
    crashes=$(find "findings/$t" -type f | wc -l)
    line=$(printf '%-14s %10s runs  corpus %5s  findings %s (exit %s)' "$t" "${runs:-?}" \
        "$files" "$crashes" "$rc")
    echo "$line"
    summary+="$line"$'\n'
    if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
        found=1
        grep -m5 -E "ERROR|check failed|runtime error|SUMMARY" "logs/$t.log" || true
    fi
done
echo "== summary (logs in $BUILD/logs, inputs that failed in $BUILD/findings)"
printf '%s' "$summary"
exit $found
