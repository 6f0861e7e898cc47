#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/), makes the data once (kept in build-bench/benchdata/
# between runs), runs every benchmark on SQLite and on a throw-away PostgreSQL server whose data folder
# is kept with the data, and writes bench/RESULTS.md.
#   VORN_BENCH_SCALE=0.1 bench/run.sh   runs at a tenth of the full volumes (default 1).
# Other arguments go to the benchmark program (for example --benchmark_filter=P4).
set -euo pipefail
cd "$(dirname "$0")/.."
source cmake/deps.sh
vorn_install_missing postgresql postgresql-contrib python3
scale="${VORN_BENCH_SCALE:-1}"
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vorn_bench -- -j"${VORN_JOBS:-$(nproc)}"
data="$PWD/$build/benchdata"
mkdir -p "$data"

pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
pgsock=$(mktemp -d /tmp/vorn-bench-pg.XXXXXX)
chmod 755 "$pgsock" "$data"
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
    chown postgres:postgres "$pgsock"
    as_pg=(runuser -u postgres --)
fi
cluster="$data/pgcluster"
if [ ! -d "$cluster" ]; then
    mkdir -p "$cluster"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$cluster"
    "${as_pg[@]}" "$pgbin/initdb" -D "$cluster" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
    rm -f "$data/postgresql/data/made-at-scale"
fi
stop_pg() {
    "${as_pg[@]}" "$pgbin/pg_ctl" -D "$cluster" -m fast stop >/dev/null 2>&1 || true
    rm -rf "$pgsock"
}
trap stop_pg EXIT
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$cluster" -l "$pgsock/log" -w \
    -o "-c listen_addresses='' -k $pgsock -c max_connections=50 -c shared_buffers=512MB -c work_mem=32MB" \
    start >/dev/null

export XDG_RUNTIME_DIR="$pgsock/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
for engine in sqlite postgresql; do
    echo "== $engine"
    "$build/bench/vorn_bench" --engine=$engine --folder="$data/$engine" --make-data --scale="$scale" \
        --pg="host=$pgsock user=postgres dbname=vornbench" \
        --benchmark_out="$data/$engine.json" --benchmark_out_format=json "$@"
done

python3 - "$data" "$scale" > bench/RESULTS.md <<'PY'
import json, os, sys
data, scale = sys.argv[1], float(sys.argv[2])
rows = {}
ctx = {}
for engine in ("sqlite", "postgresql"):
    path = os.path.join(data, engine + ".json")
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        continue
    with open(path) as f:
        run = json.load(f)
    ctx = run["context"]
    for b in run["benchmarks"]:
        path, side = b["name"].split("/")[0], b["name"].split("/")[1]
        value = b.get("peak_MB") if "peak_MB" in b else b["real_time"]
        rows.setdefault((path, engine), {})[side] = (value, "MB" if "peak_MB" in b else "ms")
def show(v):
    return "—" if v is None else ("%.1f %s" % v if v[0] >= 10 else "%.2f %s" % v)
print("# Benchmark results\n")
print("Written by `bench/run.sh`: a Release build, data at %g × the full volumes (100k goods, 300k batches, "
      "10k customers, 1M outbound lines, 300k receipts, 5M ledger rows), %d cores, %s." %
      (scale, ctx.get("num_cpus", 0), ctx.get("date", "")))
print("Times are the mean real time of one run of the path; the floor is the least work that gives the "
      "same answer, written by hand on the same engine, in the same run.\n")
print("| path | engine | ours | floor | ratio |")
print("|---|---|---|---|---|")
for (path, engine), sides in sorted(rows.items(), key=lambda kv: (kv[0][0], kv[0][1] != "sqlite")):
    ours, floor = sides.get("ours"), sides.get("floor")
    ratio = "%.2f×" % (ours[0] / floor[0]) if ours and floor and floor[0] > 0 else "—"
    print("| %s | %s | %s | %s | %s |" % (path, engine, show(ours), show(floor), ratio))
PY
# What bounds a path that misses its goal, kept by hand beside the script.
[ -f bench/bounds.md ] && { echo; cat bench/bounds.md; } >> bench/RESULTS.md
cat bench/RESULTS.md
