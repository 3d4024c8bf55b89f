#!/bin/sh
# Runs the storage benchmark from a release build and prints the figures with the
# ratios that the targets name: our serialisation at least 5x and our parsing at
# least 3x nlohmann-json's; peak memory of a 16 MiB read within the file plus its
# JSON text. Usage: bench/storage/run.sh [build directory, default build/release]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/release}
bin=$build/bin
results=$(mktemp)
trap 'rm -f "$results"' EXIT

"$bin/storage_bench" --benchmark_min_time=0.5 --benchmark_out="$results" --benchmark_out_format=json
python3 - "$results" <<'PY'
import json, sys
benchmarks = json.load(open(sys.argv[1]))["benchmarks"]
# Benchmarks timed by the wall clock carry the suffix "/real_time".
name = lambda b: b["name"].removesuffix("/real_time")
runs = {name(b): b["bytes_per_second"] / 1e6 for b in benchmarks}
scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
micros = {name(b): b["real_time"] * scale[b["time_unit"]] for b in benchmarks}
print()
print(f"{'us per write (wall)':<20}{'1KiB':>12}{'1MiB':>12}{'16MiB':>12}")
for row in ("write_file", "plain_write"):
    print(f"{row:<20}" + "".join(f"{micros[row + '/' + size]:>12.1f}" for size in ("1KiB", "1MiB", "16MiB")))
print()
print(f"{'MB/s of file bytes':<22}{'1KiB':>12}{'1MiB':>12}{'16MiB':>12}")
rows = ["write_command_base64", "write_command", "write_file", "plain_write", "read_command", "plain_read",
        "serialise_ours", "serialise_nlohmann", "parse_ours", "parse_nlohmann", "encode_base64", "decode_base64"]
rows = [row for row in rows if row + "/1KiB" in runs]
for row in rows:
    print(f"{row:<22}" + "".join(f"{runs[row + '/' + size]:>12.1f}" for size in ("1KiB", "1MiB", "16MiB")))
for ours, theirs, target in (("serialise_ours", "serialise_nlohmann", 5), ("parse_ours", "parse_nlohmann", 3)):
    ratios = [runs[f"{ours}/{s}"] / runs[f"{theirs}/{s}"] for s in ("1KiB", "1MiB", "16MiB")]
    verdict = "met" if min(ratios) >= target else "MISSED"
    print(f"{ours} / {theirs}: " + ", ".join(f"{r:.1f}x" for r in ratios) + f" (target {target}x: {verdict})")
PY
"$bin/storage_peak_memory"
