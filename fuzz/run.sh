#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs each for a bounded time: ./fuzz/run.sh [seconds per harness, default 60].
# Installs clang from the distribution when it is missing. Not part of ./test.sh; every input that
# finds a fault is kept in build-fuzz/artifacts/ and belongs in the ordinary tests once mended.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${FUZZ_SECONDS:-60}}"

source cmake/deps.sh
vorn_install_missing clang libclang-rt-dev

out=build-fuzz
cmake -S fuzz -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -- -j"${VORN_JOBS:-$(nproc)}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$out/artifacts"
status=0
for harness in fuzz_ini fuzz_money fuzz_aes fuzz_datetext; do
    corpus="$out/corpus/$harness"
    mkdir -p "$corpus"
    # The committed seeds start the corpus; what the fuzzer adds stays in build-fuzz/.
    cp -n fuzz/seeds/"$harness"/* "$corpus"/ 2>/dev/null || true
    log="$out/$harness.log"
    if "$out/$harness" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$out/artifacts/$harness-" "$corpus" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        echo "$harness: clean, ${runs:-?} inputs in ${seconds}s"
    else
        status=1
        echo "$harness: FAULT (see $log and $out/artifacts/)"
        tail -n 40 "$log"
    fi
done
exit $status
