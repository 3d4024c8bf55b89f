#!/usr/bin/env python3
"""Import benchmark: our importer against `unzip -qo` and `bsdtar -xf`.

Builds deterministic bundles (deflate): about 3,000 files and 60 MB, and a few large
files; extracts each with the three tools five times into a fresh destination and
prints the medians, the speed in MiB/s of extracted bytes, the peak resident memory
of each run, and our speed over the fastest other tool (target: ratio >= 1.0).
With --memory it also imports a bundle holding one 1 GiB entry and prints the peak
memory, which must not grow with the entry.

Usage: bench/import/run.py [--build build/release] [--memory] [--runs 5]
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

MIB = 1024 * 1024
WORDS = ("const let function return import export class this value index app trelvo bundle "
         "window document query element style width height margin padding color display "
         "flex grid async await promise result error name path data string number true "
         "false null undefined => { } ( ) ; , . = + - * / < > [ ] : ? !").split()


def text_corpus(rng, size):
    """Source-like text: words, identifiers, numbers and line structure."""
    parts, total = [], 0
    while total < size:
        line = " " * rng.choice((0, 2, 4, 8)) + " ".join(
            rng.choice(WORDS) if rng.random() < 0.8 else "id%x" % rng.getrandbits(20)
            for _ in range(rng.randint(2, 14))) + "\n"
        parts.append(line)
        total += len(line)
    return "".join(parts).encode()[:size]


def fixed_info(name):
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    return info


def make_many_files(path, rng):
    """About 3,000 files and 60 MB in 60 folders; a fifth of them incompressible."""
    corpus = text_corpus(rng, 8 * MIB)
    noise = rng.randbytes(4 * MIB)
    sizes = [int(2 ** rng.uniform(8, 17.2)) for _ in range(3000)]
    scale = 60_000_000 / sum(sizes)
    total = 0
    with zipfile.ZipFile(path, "w", compresslevel=6) as bundle:
        bundle.writestr(fixed_info("index.html"), b"<!doctype html><title>bench</title>\n")
        for i, size in enumerate(sizes):
            size = max(64, int(size * scale))
            source = noise if i % 5 == 0 else corpus
            start = rng.randrange(0, len(source) - size)
            name = "assets/dir%02d/file%04d.%s" % (i % 60, i, "png" if i % 5 == 0 else "js")
            bundle.writestr(fixed_info(name), source[start:start + size])
            total += size
    return total


def make_large_files(path, rng):
    """Four files of 64 MiB each: three of text, one incompressible."""
    corpus = text_corpus(rng, 16 * MIB)
    total = 0
    with zipfile.ZipFile(path, "w", compresslevel=6) as bundle:
        bundle.writestr(fixed_info("index.html"), b"<!doctype html><title>bench</title>\n")
        for i in range(4):
            with bundle.open(fixed_info("media/large%d.bin" % i), "w", force_zip64=True) as out:
                for _ in range(4):
                    out.write(rng.randbytes(16 * MIB) if i == 3 else corpus)
            total += 64 * MIB
    return total


def make_huge_entry(path, rng):
    """One 1 GiB entry of text."""
    corpus = text_corpus(rng, 16 * MIB)
    with zipfile.ZipFile(path, "w", compresslevel=1) as bundle:
        bundle.writestr(fixed_info("index.html"), b"<!doctype html><title>bench</title>\n")
        with bundle.open(fixed_info("huge.txt"), "w", force_zip64=True) as out:
            for _ in range(64):
                out.write(corpus)
    return 1024 * MIB


def run_measured(measure, argv):
    """Runs a command through `measure`; answers (seconds, peak resident KiB)."""
    result = subprocess.run([measure] + argv, stdout=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit("failed: %s" % " ".join(argv))
    seconds, peak = result.stdout.split()[-2:]
    return float(seconds), int(peak)


def extract_commands(tool, tools, bundle, dest):
    if tool == "ours":
        return [tools["import_once"], dest, bundle]
    if tool == "unzip":
        return ["unzip", "-qo", bundle, "-d", dest]
    return ["bsdtar", "-xf", bundle, "-C", dest]


def measure(tool, tools, bundle, work, runs):
    times, memory = [], []
    for _ in range(runs):
        dest = os.path.join(work, "dest")
        shutil.rmtree(dest, ignore_errors=True)
        os.mkdir(dest)
        subprocess.run(["sync"], check=True)
        seconds, peak = run_measured(tools["measure"], extract_commands(tool, tools, bundle, dest))
        times.append(seconds)
        memory.append(peak)
    shutil.rmtree(os.path.join(work, "dest"), ignore_errors=True)
    return statistics.median(times), max(memory)


def report(label, bundle, size, tools, work, runs):
    print("== %s: %s, %.1f MiB extracted, %.1f MiB compressed" % (
        label, os.path.basename(bundle), size / MIB, os.path.getsize(bundle) / MIB))
    results = {}
    for tool in ("ours", "unzip", "bsdtar"):
        seconds, peak = measure(tool, tools, bundle, work, runs)
        results[tool] = seconds
        print("  %-7s median %7.3f s  %7.1f MiB/s  peak RSS %7.1f MiB" % (
            tool, seconds, size / MIB / seconds, peak / 1024))
    fastest = min(results["unzip"], results["bsdtar"])
    print("  ratio ours / fastest other: %.2f (target >= 1.0)" % (fastest / results["ours"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--memory", action="store_true")
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.path.join(root, args.build)
    subprocess.run(["cmake", "--build", build, "--target", "import_once", "import_measure"], check=True,
                   stdout=subprocess.DEVNULL)
    tools = {"import_once": os.path.join(build, "bin", "import_once"),
             "measure": os.path.join(build, "bin", "import_measure")}

    with tempfile.TemporaryDirectory(prefix="trelvo-import-bench-") as work:
        rng = random.Random(20240101)
        many = os.path.join(work, "many-files.zip")
        report("3,000 files", many, make_many_files(many, rng), tools, work, args.runs)
        large = os.path.join(work, "large-files.zip")
        report("large files", large, make_large_files(large, rng), tools, work, args.runs)
        if args.memory:
            huge = os.path.join(work, "one-gib-entry.zip")
            size = make_huge_entry(huge, rng)
            apps = os.path.join(work, "dest")
            os.mkdir(apps)
            seconds, peak = run_measured(tools["measure"], [tools["import_once"], apps, huge])
            print("== one 1 GiB entry: imported in %.2f s, peak RSS %.1f MiB" % (seconds, peak / 1024))


if __name__ == "__main__":
    main()
