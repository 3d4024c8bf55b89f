#!/usr/bin/env python3
"""File bridge benchmark: a hosted app reads and writes 1 KiB, 1 MiB and 8 MiB through
the launcher page's file bridge, timed inside the page, beside fetch() of the same
files straight from the local app server in the same run.

Run on an X display from the top of the repository after a release build:
    scripts/with-display.sh bench/bridge/run.py [build/release]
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


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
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
        environment = dict(os.environ, TRELVO_TEST_SOCKET=socket_path,
                           XDG_DATA_HOME=os.path.join(work, "data"),
                           XDG_CACHE_HOME=os.path.join(work, "cache"))
        with open(os.path.join(work, "program.log"), "w") as log:
            desktop = subprocess.Popen([program], env=environment, stdout=log, stderr=log)
        try:
            wait_for(socket_path, "document.querySelectorAll('#grid > *').length === 2")
            evaluate(socket_path, "openApp({ id: 'bench', name: 'Bridge benchmark' }); return null;")
            wait_for(socket_path, "document.getElementById('app-frame').getAttribute('src') !== null")
            time.sleep(1.0)
            answer = evaluate(socket_path, """
const frame = document.getElementById("app-frame").contentWindow;
return new Promise((resolve) => {
  window.addEventListener("message", (event) => {
    if (event.data && event.data.channel === "bench-result") resolve(event.data);
  });
  frame.postMessage({ channel: "bench-run", sizes: %s }, "*");
});""" % json.dumps(SIZES))
        finally:
            desktop.terminate()
            desktop.wait()
        if "figures" not in answer:
            print("benchmark failed:", answer, file=sys.stderr)
            return 1
        print("%-6s %16s %14s %8s %17s" % ("size", "bridge read ms", "fetch read ms", "ratio", "bridge write ms"))
        for figure in answer["figures"]:
            print("%-6s %16.2f %14.2f %8.2f %17.2f" % (
                figure["size"], figure["bridgeReadMs"], figure["fetchReadMs"],
                figure["bridgeReadMs"] / figure["fetchReadMs"], figure["bridgeWriteMs"]))
        print("targets: 1KiB bridge read <= 1.0 x fetch; 8MiB bridge read <= 10 x fetch (medians)")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
