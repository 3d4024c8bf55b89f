#!/usr/bin/env python3
"""File bridge benchmark: a hosted app reads and writes 1 KiB, 1 MiB and 8 MiB through
the launcher page's file bridge, timed inside the page, beside fetch() of the same
files straight from the local app server in the same run. Then single 8 MiB writes
and reads, each under the main-loop gap probe (lib/loop_gap_probe.so, preloaded):
how long the window's main loop, and so the window, stays without answering.

Then the same 64 MiB written as text (writeTextFile) and as base64 (writeFile), and
a flood of large messages without the page's key, both under the probe.

Run on an X display from the top of the repository after a release build:
    scripts/with-display.sh bench/bridge/run.py [build/release] [part ...]
where the parts are io, probed, big, flood, text and keyless (all by default).
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SIZES = [
    {"name": "1KiB", "bytes": 1024, "times": 51, "repeat": 20},
    {"name": "1MiB", "bytes": 1024 * 1024, "times": 21, "repeat": 1},
    {"name": "8MiB", "bytes": 8 * 1024 * 1024, "times": 9, "repeat": 1},
]
PROBED_STEPS = 5
BIG_WRITE = 256 * 1024 * 1024
# Small writes every 50 ms from the hosted app, for FLOOD_SECONDS: more than the host
# can serve (each write is flushed to the disk), and ten times that.
FLOODS = [200, 2000]
FLOOD_SECONDS = 10
# The same bytes as text and as base64, each written this many times, alternately.
SAME_BYTES = 64 * 1024 * 1024
SAME_RUNS = 3
# Messages without the key: this many characters, KEYLESS_PER_TICK every 100 ms.
KEYLESS_BYTES = 4 * 1024 * 1024
KEYLESS_PER_TICK = 2
KEYLESS_SECONDS = 10
PARTS = ["io", "probed", "big", "flood", "text", "keyless"]


def evaluate(socket_path, body):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
        client.connect(socket_path)
        client.sendall(body.replace("\n", " ").encode() + b"\n")
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = client.recv(65536)
            if not chunk:
                raise RuntimeError("the test hook closed the connection")
            answer += chunk
    return json.loads(answer)


def wait_for(socket_path, condition, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if evaluate(socket_path, "return Boolean(%s);" % condition) is True:
                return
        except (OSError, RuntimeError, ValueError):
            pass
        time.sleep(0.05)
    raise RuntimeError("timed out waiting for " + condition)


def frame_request(socket_path, message):
    """Posts `message` to the hosted app and answers its "bench-result" reply."""
    return evaluate(socket_path, """
const frame = document.getElementById("app-frame").contentWindow;
return new Promise((resolve) => {
  const listener = (event) => {
    if (!event.data || event.data.channel !== "bench-result") return;
    window.removeEventListener("message", listener);
    resolve(event.data);
  };
  window.addEventListener("message", listener);
  frame.postMessage(%s, "*");
});""" % json.dumps(message))


def read_gaps(gap_log):
    """The main loop's gaps so far: (end, length) in milliseconds of CLOCK_MONOTONIC."""
    with open(gap_log) as log:
        return [tuple(float(field) for field in line.split()) for line in log if line.strip()]


def probed_steps(socket_path, gap_log, op, size):
    """Runs single steps and gives, per step, the page's time and the longest and the
    summed main-loop gaps that ended while it ran."""
    steps = []
    for _ in range(PROBED_STEPS):
        time.sleep(0.3)
        start = time.monotonic() * 1000.0
        answer = frame_request(socket_path, {"channel": "bench-step", "op": op, "size": size})
        end = time.monotonic() * 1000.0
        if "ms" not in answer:
            raise RuntimeError("probed %s failed: %s" % (op, answer))
        # A gap that ends inside the step may have begun just before it: clip it.
        gaps = [min(length, gap_end - start) for gap_end, length in read_gaps(gap_log) if start <= gap_end <= end]
        steps.append((answer["ms"], max(gaps, default=0.0), sum(gaps)))
    return steps


def program_processes(pid):
    """The program and its children (WebKit's web and network processes): {pid: name}."""
    processes = {pid: "ui"}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/comm" % entry) as comm:
                name = comm.read().strip()
        except OSError:
            continue
        if int(fields[1]) == pid:
            processes[int(entry)] = name
    return processes


def memory_kib(pid, field):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def big_write(socket_path, pid):
    """Writes BIG_WRITE bytes through the bridge once; per process, the resident size
    before the write and its peak during it (the peak is reset first: clear_refs 5)."""
    prepared = frame_request(socket_path, {"channel": "bench-big", "op": "prepare", "bytes": BIG_WRITE})
    if "length" not in prepared:
        raise RuntimeError("preparing the large write failed: %s" % prepared)
    time.sleep(1.0)
    processes = program_processes(pid)
    before = {}
    for process in processes:
        with open("/proc/%d/clear_refs" % process, "w") as refs:
            refs.write("5")
        before[process] = memory_kib(process, "VmRSS")
    answer = frame_request(socket_path, {"channel": "bench-big", "op": "write", "bytes": BIG_WRITE})
    if "ms" not in answer:
        raise RuntimeError("the large write failed: %s" % answer)
    peaks = {process: memory_kib(process, "VmHWM") for process in processes}
    return answer["ms"], [(processes[p], before[p], peaks[p]) for p in processes]


def flood_gaps(socket_path, gap_log, per_tick):
    """Floods the bridge; the longest and the summed main-loop gaps while it lasts."""
    start = time.monotonic() * 1000.0
    frame_request(socket_path, {"channel": "bench-flood", "perTick": per_tick, "seconds": FLOOD_SECONDS})
    end = time.monotonic() * 1000.0
    gaps = [min(length, gap_end - start) for gap_end, length in read_gaps(gap_log) if start <= gap_end <= end]
    return max(gaps, default=0.0), sum(gaps)


def gaps_between(gap_log, start, end):
    """The main-loop gaps that ended between `start` and `end`, each clipped to start."""
    return [min(length, gap_end - start) for gap_end, length in read_gaps(gap_log) if start <= gap_end <= end]


def same_bytes(socket_path, gap_log, work):
    """Writes SAME_BYTES as text and as base64, alternately; per kind, a list of (page
    time, longest main-loop gap) in milliseconds."""
    prepared = frame_request(socket_path, {"channel": "bench-text", "op": "prepare", "bytes": SAME_BYTES})
    if prepared.get("length") != SAME_BYTES:
        raise RuntimeError("preparing the text failed: %s" % prepared)
    runs = {"text": [], "bytes": []}
    for _ in range(SAME_RUNS):
        for op in ("text", "bytes"):
            time.sleep(1.0)
            start = time.monotonic() * 1000.0
            answer = frame_request(socket_path, {"channel": "bench-text", "op": op})
            end = time.monotonic() * 1000.0
            if "ms" not in answer:
                raise RuntimeError("writing the %s failed: %s" % (op, answer))
            runs[op].append((answer["ms"], max(gaps_between(gap_log, start, end), default=0.0)))
    data = os.path.join(work, "data", "com.trelvo.desktop", "apps", "bench", "data")
    with open(os.path.join(data, "same.txt"), "rb") as text, open(os.path.join(data, "same.bin"), "rb") as raw:
        if text.read() != raw.read():
            raise RuntimeError("the text and the bytes were not written alike")
    return runs


def keyless_flood(socket_path, gap_log):
    """Posts large messages without the key; the longest and the summed main-loop gaps
    from its start until the page answers a call again."""
    start = time.monotonic() * 1000.0
    frame_request(socket_path, {"channel": "bench-keyless", "bytes": KEYLESS_BYTES, "perTick": KEYLESS_PER_TICK,
                                "seconds": KEYLESS_SECONDS})
    evaluate(socket_path, "return window.trelvo.invoke('list_apps', {}).then(() => null);")
    end = time.monotonic() * 1000.0
    gaps = gaps_between(gap_log, start, end)
    return max(gaps, default=0.0), sum(gaps), (end - start) / 1000.0


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    parts = sys.argv[2:] or PARTS
    unknown = [part for part in parts if part not in PARTS]
    if unknown:
        print("unknown parts: %s (known: %s)" % (" ".join(unknown), " ".join(PARTS)), file=sys.stderr)
        return 2
    program = os.path.join(build, "bin", "trelvo-desktop-test")
    here = os.path.dirname(os.path.abspath(__file__))
    work = tempfile.mkdtemp(prefix="trelvo-bench-")
    try:
        app = os.path.join(work, "data", "com.trelvo.desktop", "apps", "bench")
        os.makedirs(os.path.join(app, "data"))
        shutil.copy(os.path.join(here, "bench_app.html"), os.path.join(app, "index.html"))
        with open(os.path.join(app, ".trelvo-desktop.json"), "w") as record:
            record.write('{"name":"Bridge benchmark"}')
        for size in SIZES:
            with open(os.path.join(app, "data", "read-%s.bin" % size["name"]), "wb") as data:
                data.write(bytes((i * 7) & 255 for i in range(size["bytes"])))

        socket_path = os.path.join(work, "hook.sock")
        gap_log = os.path.join(work, "gaps.log")
        open(gap_log, "w").close()
        environment = dict(os.environ, TRELVO_TEST_SOCKET=socket_path,
                           XDG_DATA_HOME=os.path.join(work, "data"),
                           XDG_CACHE_HOME=os.path.join(work, "cache"),
                           TRELVO_LOOP_GAP_LOG=gap_log)
        probe = os.path.abspath(os.path.join(build, "lib", "loop_gap_probe.so"))
        if os.path.exists(probe):
            environment["LD_PRELOAD"] = probe
        else:
            print("no %s: the main-loop gaps are not measured" % probe, file=sys.stderr)
        with open(os.path.join(work, "program.log"), "w") as log:
            desktop = subprocess.Popen([program], env=environment, stdout=log, stderr=log)
        try:
            wait_for(socket_path, "document.querySelectorAll('#grid > *').length === 2")
            evaluate(socket_path, "openApp({ id: 'bench', name: 'Bridge benchmark' }); return null;")
            wait_for(socket_path, "document.getElementById('app-frame').getAttribute('src') !== null")
            time.sleep(1.0)
            answer = {"figures": []}
            if "io" in parts:
                answer = frame_request(socket_path, {"channel": "bench-run", "sizes": SIZES})
            probed = {}
            probing = "LD_PRELOAD" in environment
            if probing and "probed" in parts:
                for op in ("write", "read"):
                    probed[op] = probed_steps(socket_path, gap_log, op, SIZES[-1])
            big = big_write(socket_path, desktop.pid) if "big" in parts else None
            floods = {}
            if probing and "flood" in parts:
                for per_tick in FLOODS:
                    floods[per_tick] = flood_gaps(socket_path, gap_log, per_tick)
                    # The requests still waiting are served before the next flood.
                    time.sleep(FLOOD_SECONDS)
            same = same_bytes(socket_path, gap_log, work) if "text" in parts else None
            keyless = keyless_flood(socket_path, gap_log) if probing and "keyless" in parts else None
        finally:
            desktop.terminate()
            desktop.wait()
        if "figures" not in answer:
            print("benchmark failed:", answer, file=sys.stderr)
            return 1
        if answer["figures"]:
            print("%-6s %10s %10s %10s %12s %12s %12s" % (
                "size", "read ms", "fetch ms", "write ms", "read/fetch", "write/read", "write/fetch"))
        for figure in answer["figures"]:
            read, fetch, write = figure["bridgeReadMs"], figure["fetchReadMs"], figure["bridgeWriteMs"]
            print("%-6s %10.2f %10.2f %10.2f %12.2f %12.2f %12.2f" % (
                figure["size"], read, fetch, write, read / fetch, write / read, write / fetch))
        if answer["figures"]:
            print("targets (medians): 1KiB read <= 1.0 x fetch; 8MiB read <= 4 x fetch;")
            print("                   8MiB write <= 1.5 x read and <= 10 x fetch; 1KiB write <= 2 x read")
        for op, steps in probed.items():
            print("single 8MiB %-5s (%d runs, medians): page %.1f ms, longest main-loop gap %.1f ms, gaps in all %.1f ms" % (
                op, len(steps), median(s[0] for s in steps), median(s[1] for s in steps), median(s[2] for s in steps)))
        for per_tick, (longest, total) in floods.items():
            print("flood of %d writes every 50 ms for %d s: longest main-loop gap %.1f ms, gaps in all %.1f ms" % (
                per_tick, FLOOD_SECONDS, longest, total))
        if big:
            ms, memory = big
            print("one %d MiB write: %.0f ms; resident memory per process, before -> peak (rise, rise / size;"
                  " target: rise under 4 x size):" % (BIG_WRITE >> 20, ms))
            for name, before, peak in memory:
                print("  %-22s %7d MiB -> %7d MiB (%+7d MiB, %.2f x)" % (
                    name, before >> 10, peak >> 10, (peak - before) >> 10, (peak - before) * 1024.0 / BIG_WRITE))
        if same:
            for op, name in (("text", "writeTextFile"), ("bytes", "writeFile (base64)")):
                runs = same[op]
                print("%d MiB %-18s (%d runs): page %s ms, longest main-loop gap %s ms" % (
                    SAME_BYTES >> 20, name, len(runs), " ".join("%.0f" % r[0] for r in runs),
                    " ".join("%.0f" % r[1] for r in runs) if probing else "-"))
            ratio = median(r[0] for r in same["text"]) / median(r[0] for r in same["bytes"])
            print("writeTextFile / writeFile (medians): %.2f (target: at most 1.2)" % ratio)
        if keyless:
            longest, total, seconds = keyless
            print("keyless flood of %d MiB messages, %d every 100 ms for %d s: answered again after %.1f s;"
                  " longest main-loop gap %.1f ms, gaps in all %.1f ms" % (
                      KEYLESS_BYTES >> 20, KEYLESS_PER_TICK, KEYLESS_SECONDS, seconds, longest, total))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
