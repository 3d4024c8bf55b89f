#!/usr/bin/env python3
"""Start-up benchmark of trelvo-desktop against Debian's Chromium showing the same page.

Measures, for each program, the time from its start to the launcher page's first
command call, and the proportional set size (PSS, /proc/<pid>/smaps_rollup) of all
its processes once the library is shown. Runs under a display (scripts/with-display.sh).

Both call times are read on the page's own clock (performance.timeOrigin plus the
page's time, on the wall clock), against the wall clock just before the program was
started, so neither includes the time a report of the call takes to reach us.

  trelvo-desktop: the test variant (the same program plus the test hook) is started;
      the hook is polled every 5 ms until the page's `serverPort` holds the answer of
      its first command, get_server_port. The page makes its first calls from its
      script while the document is parsed, so the call time taken is the end of
      parsing (the navigation's domInteractive), which comes just after them. The
      poll's own figure, when the answer was first seen, is reported beside it.
  chromium: the launcher page and its assets are served by a small listener of this
      benchmark, with a first script line that requests /first-call?at=<page clock>
      from it; the app window is opened with --app= and a fresh --user-data-dir.

Usage: startup_bench.py BIN_DIR SOURCE_DIR [RUNS]
"""
import http.server
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def descendants(root_pid):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                parents[int(entry)] = int(fields[1])
            except OSError:
                pass
    found, frontier = {root_pid}, [root_pid]
    while frontier:
        parent = frontier.pop()
        for pid, ppid in parents.items():
            if ppid == parent and pid not in found:
                found.add(pid)
                frontier.append(pid)
    return found


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def evaluate(socket_path, script):
    try:
        with socket.socket(socket.AF_UNIX) as client:
            client.settimeout(5)
            client.connect(socket_path)
            client.sendall((script + "\n").encode())
            return client.makefile().readline().strip()
    except OSError:
        return ""


def stop(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except OSError:
        pass
    process.wait()


def run_trelvo(bin_dir):
    with tempfile.TemporaryDirectory() as temp:
        hook = os.path.join(temp, "hook.sock")
        environment = dict(os.environ, TRELVO_TEST_SOCKET=hook, XDG_DATA_HOME=os.path.join(temp, "data"))
        started_wall = time.time()
        started = time.monotonic()
        process = subprocess.Popen([os.path.join(bin_dir, "trelvo-desktop-test")], env=environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            while evaluate(hook, "typeof serverPort !== 'undefined' && serverPort !== null") != "true":
                if time.monotonic() - started > 30:
                    raise RuntimeError("trelvo-desktop did not call its first command")
                time.sleep(0.005)
            answer_seen = time.monotonic() - started
            parsed = evaluate(hook, "performance.timeOrigin + "
                              "performance.getEntriesByType('navigation')[0].domInteractive")
            first_call = float(parsed) / 1000 - started_wall
            while evaluate(hook, "document.querySelectorAll('#grid .card').length") not in ("1", "2"):
                time.sleep(0.02)
            time.sleep(1.0)
            return first_call, pss_kib(descendants(process.pid)), answer_seen
        finally:
            stop(process)


def serve_page(source_dir, first_call):
    root = tempfile.mkdtemp()
    view = os.path.join(source_dir, "src", "view")
    for name in ("logo.svg", "Grift Variable-VF.ttf"):
        shutil.copy(os.path.join(view, name), root)
    with open(os.path.join(view, "index.html")) as page:
        html = page.read()
    # The page's first script activity: a request to this listener with the page's clock.
    html = html.replace("<script>", "<script>fetch('/first-call?at=' + (performance.timeOrigin + performance.now()));", 1)
    with open(os.path.join(root, "index.html"), "w") as page:
        page.write(html)

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def do_GET(self):
            if self.path.startswith("/first-call?at="):
                first_call.append(float(self.path.split("=", 1)[1]) / 1000)
                self.send_response(204)
                self.end_headers()
                return
            super().do_GET()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, root


def run_chromium(source_dir):
    first_call = []
    server, root = serve_page(source_dir, first_call)
    profile = tempfile.mkdtemp()
    try:
        started_wall = time.time()
        started = time.monotonic()
        process = subprocess.Popen(
            ["chromium", f"--app=http://127.0.0.1:{server.server_address[1]}/index.html", f"--user-data-dir={profile}",
             "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--disable-gpu", "--no-sandbox"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            while not first_call:
                if time.monotonic() - started > 60:
                    raise RuntimeError("chromium made no request")
                time.sleep(0.005)
            time.sleep(1.0)
            return first_call[0] - started_wall, pss_kib(descendants(process.pid)), None
        finally:
            stop(process)
    finally:
        server.shutdown()
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)


def main():
    bin_dir, source_dir = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    results = {}
    for name, run in (("trelvo-desktop", lambda: run_trelvo(bin_dir)), ("chromium", lambda: run_chromium(source_dir))):
        samples = [run() for _ in range(runs)]
        results[name] = {
            "first_call_ms": round(statistics.median(s[0] for s in samples) * 1000, 1),
            "pss_mib": round(statistics.median(s[1] for s in samples) / 1024, 1),
        }
        if samples[0][2] is not None:
            results[name]["first_answer_seen_ms"] = round(statistics.median(s[2] for s in samples) * 1000, 1)
    trelvo, chromium = results["trelvo-desktop"], results["chromium"]
    results["ratio"] = {
        "first_call": round(trelvo["first_call_ms"] / chromium["first_call_ms"], 2),
        "pss": round(trelvo["pss_mib"] / chromium["pss_mib"], 2),
    }
    print(json.dumps(results, indent=2))
    print("targets: start-up <= 0.5 x chromium: %s; memory <= 0.5 x chromium: %s" % (
        "met" if results["ratio"]["first_call"] <= 0.5 else "NOT met",
        "met" if results["ratio"]["pss"] <= 0.5 else "NOT met"))


if __name__ == "__main__":
    main()
