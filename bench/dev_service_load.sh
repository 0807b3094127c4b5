#!/usr/bin/env bash
# lumivane-dev-service under load and abuse, on 127.0.0.1 only, each figure from a fresh
# service and every loop bounded: bursts of parallel clients (wrk, 10 s each), resident memory
# after many requests and after one 64 MiB body, and one create beside idle connections and
# beside slow senders. Needs wrk, curl and python3.
#
#   bench/dev_service_load.sh SERVICE...
#
# Prints one block of figures per service binary given.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 SERVICE..." >&2
  exit 2
fi

bench_name=dev-load
source "$(dirname "$0")/common.sh"

# Reads of an id that does not exist: every request is whole work for the service, none is
# kept by its store.
cat >"$work/read.lua" <<'LUA'
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"id":"AAAAAAAAAAAAAAAAAAAAAA"}'
LUA

# Starts the service; sets origin, port and pid.
start() {
  # Removed first: the shell truncates the file only once the child runs, and the loop below
  # must not read the origin of the service before.
  rm -f "$work/service.out"
  "$1" >"$work/service.out" 2>>"$work/service.err" &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 200); do
    [ -s "$work/service.out" ] && break
    sleep 0.05
  done
  origin=$(head -n 1 "$work/service.out")
  [ -n "$origin" ] || { echo "$1 did not start: $(cat "$work/service.err")" >&2; exit 1; }
  port=${origin##*:}
}

stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

rss() {
  awk '/^VmRSS/ { printf "%d MiB", $2 / 1024 }' "/proc/$pid/status"
}

# The time of one create, in ms, after python3 has opened the connections of "$@".
create_beside() {
  python3 - "$port" "$@" <<'PY'
import json, socket, subprocess, sys, threading, time
port, kind, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
held = [socket.create_connection(("127.0.0.1", port)) for _ in range(count)]
stop = False
def trickle():
    # A header a byte every half second, as a slow sender writes it.
    for byte in b"POST /api/v1/secrets HTTP/1.1\r\nX-Slow: " + b"a" * 120:
        if stop:
            return
        for s in held:
            try:
                s.send(bytes([byte]))
            except OSError:
                pass
        time.sleep(0.5)
thread = threading.Thread(target=trickle) if kind == "slow" else None
if thread:
    thread.start()
time.sleep(0.2)
body = json.dumps({"ciphertext": "Y3Q=", "id": "one", "iv": "aXY=", "max_views": 1,
                   "ttl_seconds": 300})
start = time.perf_counter()
status = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--noproxy", "*",
                         "-m", "60", "-H", "Content-Type: application/json", "-d", body, f"http://127.0.0.1:{port}/api/v1/secrets"],
                        capture_output=True, text=True).stdout
print(f"{(time.perf_counter() - start) * 1000:.0f} ms (HTTP {status})")
stop = True
if thread:
    thread.join()
PY
}

for service in "$@"; do
  echo "== $service"
  for clients in 50 1000; do
    start "$service"
    wrk -t 4 -c "$clients" -d 10s --latency -s "$work/read.lua" "$origin/api/v1/secrets/read" \
      >"$work/wrk.out"
    printf '%4d clients: %s requests/s, p50 %s, p99 %s, resident afterwards %s\n' "$clients" \
      "$(awk '/^Requests\/sec/ { print int($2) }' "$work/wrk.out")" \
      "$(awk '$1 == "50%" { print $2 }' "$work/wrk.out")" \
      "$(awk '$1 == "99%" { print $2 }' "$work/wrk.out")" "$(rss)"
    stop
  done

  start "$service"
  # A create whose ciphertext is 64 MiB: a store that takes it keeps it.
  { printf '{"ciphertext":"'; head -c $((64 << 20)) /dev/zero | tr '\0' A
    printf '","id":"big","iv":"aXY=","max_views":1,"ttl_seconds":300}'; } >"$work/big"
  curl -s -o /dev/null --noproxy '*' -m 60 -H 'Expect:' -H 'Content-Type: application/json' \
    --data-binary @"$work/big" "$origin/api/v1/secrets" || true
  echo "after one 64 MiB body: resident $(rss); 5 s later $(sleep 5 && rss)"
  stop

  for count in 100 500; do
    start "$service"
    echo "one create beside $count idle connections: $(create_beside idle "$count")"
    stop
  done
  start "$service"
  echo "one create beside 30 slow senders: $(create_beside slow 30)"
  stop
done
