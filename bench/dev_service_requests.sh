#!/usr/bin/env bash
# Ten sequential HTTPS requests from one curl process to `lumivane-dev-service --tls`, for two
# builds of the service, with hyperfine: the connection is reused (the service closes it after
# five requests, so there are two handshakes). Needs curl, hyperfine and python3.
#
#   bench/dev_service_requests.sh BEFORE_SERVICE AFTER_SERVICE [hyperfine options...]
#
# Prints hyperfine's table and "after/before: R", the ratio of the mean times.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BEFORE_SERVICE AFTER_SERVICE [hyperfine options...]" >&2
  exit 2
fi
before=$(realpath "$1")
after=$(realpath "$2")
shift 2

bench_name=dev-requests
source "$(dirname "$0")/common.sh"

# Starts a service and sets `command` to ten requests to it.
start() {
  local name=$1 binary=$2
  "$binary" --tls >"$work/$name.out" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do
    [ "$(wc -l <"$work/$name.out")" -ge 2 ] && break
    sleep 0.05
  done
  local origin cert
  origin=$(sed -n 1p "$work/$name.out")
  cert=$(sed -n 2p "$work/$name.out" | cut -d= -f2-)
  command="curl -s --noproxy '*' --cacert '$cert'"
  for _ in $(seq 10); do
    command+=" -o /dev/null -d '{}' '$origin/api/v1/status'"
  done
}

start before "$before"
beforeCommand=$command
start after "$after"
afterCommand=$command
hyperfine --warmup 3 --export-json "$work/times.json" "$@" \
  -n before "$beforeCommand" -n after "$afterCommand"
printRatio "$work/times.json"
