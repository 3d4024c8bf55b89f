#!/bin/bash
# Requests per second and p99 latency of `engine` against nginx on the same files:
# a 1 KiB, a 64 KiB, a 4 MiB and a 1 GiB file, 64 connections (4 for the 1 GiB
# file), every request on a connection of its own ("Connection: close"), the two
# servers measured interleaved in each round, the servers pinned to one half of the
# cores and wrk to the other. nginx runs one worker per server core and, like the
# engine, copies each file through a buffer of its own (sendfile off, its default).
# Prints the median of the rounds:
# requests/s, the ratio engine/nginx, p99 latency and the processor time each server
# spent per request (user + system, all threads and workers), the figure that other
# load on the machine disturbs least.
#
# With OLD_ENGINE set to another build's engine binary (build_old.sh builds one
# from an earlier commit), that engine serves the same files on a port of its own
# and is measured in the same rounds, interleaved with the two others; the table
# then adds its requests/s and the ratio engine/old.
#
# Targets (read from the output, never checked by a test): engine at least 1.0 x
# nginx's requests/s on the 1 KiB and the 4 MiB files, p99 no worse than nginx's,
# no failed request; against a previous build, at least 0.95 x its requests/s.
#
# Environment: BUILD (build directory, default build/release; the engine is built
# there when missing), ROUNDS (3), DURATION (10s), CONNECTIONS (64), and for the
# 1 GiB file LARGE_DURATION (20s) and LARGE_CONNECTIONS (4); FILES (the files
# measured, default "1k.bin 64k.bin 4m.bin 1g.bin"); OLD_ENGINE (none).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BUILD:-build/release}
rounds=${ROUNDS:-3}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-64}
large_duration=${LARGE_DURATION:-20s}
large_connections=${LARGE_CONNECTIONS:-4}
files=${FILES:-1k.bin 64k.bin 4m.bin 1g.bin}
engine=$build/bin/engine
if [ ! -x "$engine" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target engine
fi
engine=$(realpath "$engine")
old_engine=
if [ -n "${OLD_ENGINE:-}" ]; then
  old_engine=$(realpath "$OLD_ENGINE")
fi

work=$(mktemp -d /tmp/engine-bench.XXXXXX)
engine_pid=
old_pid=
nginx_pid=
cleanup() {
  [ -n "$engine_pid" ] && kill "$engine_pid" 2>/dev/null || true
  [ -n "$old_pid" ] && kill "$old_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for_port() {
  for _ in $(seq 200); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  echo "nothing listens on port $1" >&2
  exit 1
}

# The fixture: one directory both servers serve, readable by nginx's workers.
mkdir -p "$work/site" "$work/nginx/logs"
head -c 1024 /dev/urandom >"$work/site/1k.bin"
head -c 65536 /dev/urandom >"$work/site/64k.bin"
head -c 4194304 /dev/urandom >"$work/site/4m.bin"
case " $files " in
  *" 1g.bin "*) head -c 1073741824 /dev/urandom >"$work/site/1g.bin" ;;
esac
chmod 755 "$work" "$work/site"
chmod 644 "$work/site"/*

cores=$(nproc)
half=$((cores / 2))
[ "$half" -ge 1 ] || half=1
server_cpus="0-$((half - 1))"
client_cpus="$half-$((cores - 1))"
[ "$cores" -ge 2 ] || client_cpus=0
client_threads=$((cores - half))
server_cores=$half
[ "$client_threads" -ge 1 ] || client_threads=1

engine_port=$(free_port)
taskset -c "$server_cpus" "$engine" --port "$engine_port" --dir "$work/site" >"$work/engine.out" 2>"$work/engine.err" &
engine_pid=$!
if [ -n "$old_engine" ]; then
  old_port=$(free_port)
  taskset -c "$server_cpus" "$old_engine" --port "$old_port" --dir "$work/site" >"$work/old.out" 2>"$work/old.err" &
  old_pid=$!
fi

nginx_port=$(free_port)
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes $server_cores;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  sendfile off;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/site;
  }
}
CONF
taskset -c "$server_cpus" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!

wait_for_port "$engine_port"
[ -z "$old_engine" ] || wait_for_port "$old_port"
wait_for_port "$nginx_port"

# Processor time, in clock ticks, of a process and its child processes (nginx's
# workers); a process's own figure covers all its threads, ended ones included.
ticks=$(getconf CLK_TCK)
cpu_ticks() {
  local total=0 pid
  for pid in "$1" $(pgrep -P "$1"); do
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat")))
  done
  echo "$total"
}

# One wrk run; appends "server file requests/s p99-ms failures cpu-us-per-request"
# to the results.
measure() {
  local server=$1 pid=$2 port=$3 file=$4
  local output before after run_connections=$connections run_duration=$duration threads=$client_threads
  if [ "$file" = 1g.bin ]; then
    run_connections=$large_connections
    run_duration=$large_duration
  fi
  [ "$threads" -le "$run_connections" ] || threads=$run_connections
  before=$(cpu_ticks "$pid")
  # A 1 GiB answer takes longer than wrk's default time-out of 2 s.
  output=$(taskset -c "$client_cpus" wrk -t "$threads" -c "$run_connections" -d "$run_duration" --timeout 60s \
    --latency -H "Connection: close" "http://127.0.0.1:$port/$file")
  after=$(cpu_ticks "$pid")
  echo "$output" >>"$work/wrk.log"
  echo "$output" | awk -v server="$server" -v file="$file" -v cpu_us=$(((after - before) * 1000000 / ticks)) '
    function ms(value) {
      if (value ~ /us$/) return substr(value, 1, length(value) - 2) / 1000
      if (value ~ /ms$/) return substr(value, 1, length(value) - 2) + 0
      if (value ~ /s$/) return substr(value, 1, length(value) - 1) * 1000
      return value
    }
    /Requests\/sec:/ { rate = $2 }
    /^ +99%/ { p99 = ms($2) }
    /Socket errors:/ { gsub(",", ""); failures += $4 + $6 + $8 + $10 }
    /Non-2xx or 3xx responses:/ { failures += $5 }
    / requests in / { requests = $1 }
    END { printf "%s %s %s %s %d %.1f\n", server, file, rate, p99, failures, cpu_us / requests }' >>"$work/results"
}

echo "engine $engine on port $engine_port, nginx on port $nginx_port"
[ -z "$old_engine" ] || echo "old engine $old_engine on port $old_port"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "servers on cores $server_cpus (nginx: $server_cores workers), wrk ($client_threads threads, $connections connections, $duration; 1 GiB: $large_connections connections, $large_duration) on $client_cpus"
servers=("engine $engine_pid $engine_port" "nginx $nginx_pid $nginx_port")
[ -z "$old_engine" ] || servers+=("old $old_pid $old_port")
for round in $(seq "$rounds"); do
  for file in $files; do
    # The servers take turns at going first, one place further each round.
    for i in $(seq 0 $((${#servers[@]} - 1))); do
      # shellcheck disable=SC2086
      measure ${servers[$(((i + round - 1) % ${#servers[@]}))]} "$file"
    done
  done
  echo "round $round done"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

for name in engine old; do
  if [ -s "$work/$name.err" ]; then
    echo "$name engine wrote to standard error:" >&2
    cat "$work/$name.err" >&2
  fi
done

python3 - "$work/results" $files <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    server, file, rate, p99, failures, cpu = line.split()
    rows.setdefault((server, file), []).append((float(rate), float(p99), int(failures), float(cpu)))
print(f"{'file':<8} {'engine req/s':>13} {'nginx req/s':>12} {'ratio':>6} {'engine p99':>11} {'nginx p99':>10}"
      f" {'failed e/n':>11} {'cpu us/req e/n':>15}")
for file in sys.argv[2:]:
    e, n = rows[("engine", file)], rows[("nginx", file)]
    e_rate = statistics.median(r[0] for r in e)
    n_rate = statistics.median(r[0] for r in n)
    e_p99 = statistics.median(r[1] for r in e)
    n_p99 = statistics.median(r[1] for r in n)
    failed = f"{sum(r[2] for r in e)}/{sum(r[2] for r in n)}"
    cpu = f"{statistics.median(r[3] for r in e):.0f}/{statistics.median(r[3] for r in n):.0f}"
    # A few answers a second for the largest file: one decimal place.
    places = 1 if n_rate < 100 else 0
    print(f"{file:<8} {e_rate:>13.{places}f} {n_rate:>12.{places}f} {e_rate / n_rate:>6.2f} {e_p99:>9.2f}ms {n_p99:>8.2f}ms"
          f" {failed:>11} {cpu:>15}")
if any(server == "old" for server, _ in rows):
    # Each round measured both engines one right after the other: the ratios of
    # the rounds show how far the load on the machine moved the figure.
    print()
    print(f"{'file':<8} {'engine req/s':>13} {'old req/s':>10} {'ratio':>6} {'round ratios':>18} {'engine p99':>11}"
          f" {'old p99':>9} {'failed e/o':>11} {'cpu us/req e/o':>15}")
    for file in sys.argv[2:]:
        e, o = rows[("engine", file)], rows[("old", file)]
        e_rate = statistics.median(r[0] for r in e)
        o_rate = statistics.median(r[0] for r in o)
        ratios = [a[0] / b[0] for a, b in zip(e, o)]
        spread = f"{min(ratios):.2f}-{max(ratios):.2f}"
        failed = f"{sum(r[2] for r in e)}/{sum(r[2] for r in o)}"
        cpu = f"{statistics.median(r[3] for r in e):.0f}/{statistics.median(r[3] for r in o):.0f}"
        places = 1 if o_rate < 100 else 0
        print(f"{file:<8} {e_rate:>13.{places}f} {o_rate:>10.{places}f} {e_rate / o_rate:>6.2f} {spread:>18}"
              f" {statistics.median(r[1] for r in e):>9.2f}ms {statistics.median(r[1] for r in o):>7.2f}ms"
              f" {failed:>11} {cpu:>15}")
PY
