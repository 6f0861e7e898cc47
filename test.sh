#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on SQLite and on a throw-away PostgreSQL cluster.
# ./test.sh --sanitize does the same with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer
# in build-sanitize/; any finding fails its test. Other arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")"
preset=default
build_dir=build
if [ "${1:-}" = "--sanitize" ]; then
    shift
    preset=sanitize
    build_dir=build-sanitize
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
fi
source cmake/deps.sh
# fcitx5 with Pinyin and its Qt 6 frontend: the input-method test runs against the real daemon, and
# talks X11 to it as the frontend does.
vorn_install_missing postgresql postgresql-contrib xvfb xauth dbus-daemon fcitx5 fcitx5-chinese-addons libxcb1-dev \
    fcitx5-frontend-qt6

# Sets `cpu` to the CPU seconds (user + system) spent so far by the finished child processes of this
# shell; called directly, never in $(...), whose subshell has children of its own.
children_cpu() {
    local f
    f=$(mktemp)
    times >"$f"
    cpu=$(awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); n += p[1] * 60 + p[2] } printf "%d", n }' "$f")
    rm -f "$f"
}
minutes() { echo "$(($1 / 60))m$(($1 % 60))s"; }

build_start=$SECONDS
children_cpu
build_cpu_start=$cpu
vorn_build "$preset"
build_seconds=$((SECONDS - build_start))
children_cpu
build_cpu=$((cpu - build_cpu_start))

pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
pgdir=$(mktemp -d /tmp/vorn-pg.XXXXXX)
chmod 755 "$pgdir"
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
    chown postgres:postgres "$pgdir"
    as_pg=(runuser -u postgres --)
fi
# The server runs detached, so its CPU (with its finished backends') is read before it stops.
server_cpu() {
    local pid ticks
    pid=$(head -n 1 "$pgdir/data/postmaster.pid" 2>/dev/null) || { echo 0; return; }
    ticks=$(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$pid/stat" 2>/dev/null) || { echo 0; return; }
    echo $((ticks / $(getconf CLK_TCK)))
}
stop_pg() {
    "${as_pg[@]}" "$pgbin/pg_ctl" -D "$pgdir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$pgdir"
}
trap stop_pg EXIT
"${as_pg[@]}" "$pgbin/initdb" -D "$pgdir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/log" -w \
    -o "-c listen_addresses='' -k $pgdir -c max_connections=200 -c fsync=off" start >/dev/null
"$pgbin/psql" -h "$pgdir" -U postgres -q -c "CREATE DATABASE vorn_test" postgres
"$pgbin/psql" -h "$pgdir" -U postgres -q -c "CREATE EXTENSION IF NOT EXISTS citext" -c "CREATE EXTENSION IF NOT EXISTS pg_trgm" vorn_test

export XDG_RUNTIME_DIR="$pgdir/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export VORN_TEST_PG="host=$pgdir user=postgres dbname=vorn_test"
export VORN_TEST_PSQL="$pgbin/psql"
# dbus-daemon, Xvfb and fcitx5 were installed above: a test that needs them fails rather than skips.
export VORN_TEST_COMPONENTS=installed
cd "$build_dir"
test_start=$SECONDS
children_cpu
test_cpu_start=$cpu
status=0
ctest --output-on-failure -j"${VORN_JOBS:-$(nproc)}" "$@" || status=$?
children_cpu
test_cpu=$((cpu - test_cpu_start))
echo "Wall time: build $(minutes "$build_seconds"), tests $(minutes $((SECONDS - test_start)))"
echo "CPU time (user + system): build $(minutes "$build_cpu"), tests $(minutes "$test_cpu")," \
     "PostgreSQL server $(minutes "$(server_cpu)")"
exit $status
