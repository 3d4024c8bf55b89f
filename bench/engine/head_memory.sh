#!/bin/bash
# Memory that `engine` holds for each connection whose request head is still coming:
# CONNECTIONS connections (default 1000) each send only a request line, without
# the blank line that would end the head, and stay open; the engine's resident
# memory (VmRSS) before and after, divided by the number of connections, is the
# figure. Connections that have sent nothing yet are measured the same way, for
# the share of the connection's thread alone. With OLD_ENGINE set to another
# build's engine binary, that engine is measured the same way right after, for a
# comparison side by side.
#
# Target (read from the output, never checked by a test): at most 24 KiB per
# connection holding an unfinished head.
#
# Environment: BUILD (build directory, default build/release; the engine is built
# there when missing), CONNECTIONS (1000), ROUNDS (3; the median is printed),
# OLD_ENGINE (none).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BUILD:-build/release}
connections=${CONNECTIONS:-1000}
rounds=${ROUNDS:-3}
engine=$build/bin/engine
if [ ! -x "$engine" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target engine
fi
engines=("$(realpath "$engine")")
if [ -n "${OLD_ENGINE:-}" ]; then
  engines+=("$(realpath "$OLD_ENGINE")")
fi

# Each connection is a descriptor in the engine and one in the client.
ulimit -n $((2 * connections + 64)) 2>/dev/null || true

work=$(mktemp -d /tmp/engine-head-memory.XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "<p>app</p>" >"$work/index.html"

python3 - "$work" "$connections" "$rounds" "${engines[@]}" <<'PY'
import socket, statistics, subprocess, sys, time

work, connections, rounds, engines = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

def status(pid, field):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1])
    raise KeyError(field)

def settled_rss(pid, threads):
    # Every connection has its thread, and the thread has made its first read.
    deadline = time.monotonic() + 60
    while status(pid, "Threads") < threads:
        if time.monotonic() > deadline:
            raise SystemExit("the engine did not start a thread for every connection")
        time.sleep(0.05)
    last = -1
    while True:
        time.sleep(0.5)
        rss = status(pid, "VmRSS")
        if rss == last:
            return rss
        last = rss

def measure(engine, payload):
    port = free_port()
    process = subprocess.Popen([engine, "--port", str(port), "--dir", work],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", port)).close()
                break
            except OSError:
                time.sleep(0.05)
        # That probe's thread has answered and ended.
        time.sleep(0.3)
        base_threads = status(process.pid, "Threads")
        before = settled_rss(process.pid, base_threads)
        clients = []
        for _ in range(connections):
            client = socket.create_connection(("127.0.0.1", port))
            if payload:
                client.sendall(payload)
            clients.append(client)
        after = settled_rss(process.pid, base_threads + connections)
        for client in clients:
            client.close()
        return (after - before) / connections
    finally:
        process.kill()
        process.wait()

line = b"GET /index.html HTTP/1.1\r\n"
results = {}
for round in range(rounds):
    for engine in engines:
        for name, payload in (("nothing", b""), ("request line", line)):
            results.setdefault((engine, name), []).append(measure(engine, payload))
    print(f"round {round + 1} done", flush=True)

print(f"{connections} connections, median of {rounds} rounds, KiB of resident memory per connection")
print(f"{'engine':<48} {'sent nothing':>13} {'request line only':>18}")
for engine in engines:
    nothing = statistics.median(results[(engine, "nothing")])
    head = statistics.median(results[(engine, "request line")])
    print(f"{engine:<48} {nothing:>13.1f} {head:>18.1f}")
PY
