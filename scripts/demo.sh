#!/usr/bin/env bash
# The main job from start to end: installs what is missing, builds, starts the stand-in service
# on a free loopback port, sends a secret, checks and opens it, shows the service's request log
# (which holds no key), and stops the service again. What it builds is what installing needs.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
echo "== building (build/)" >&2
cmake -S . -B build -DLUMIVANE_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)" --target lumivane-cli lumivane-dev-service >/dev/null

cli=build/src/cli/lumivane-cli
work=$(mktemp -d)
service_pid=
stop_service() {
  if [[ -n $service_pid ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_service EXIT

# Port 0: the service takes a free port on 127.0.0.1 and prints its origin first; --log writes
# a line per request to its stderr.
build/tools/dev-service/lumivane-dev-service --log >"$work/service.out" 2>"$work/service.err" &
service_pid=$!
for _ in $(seq 100); do
  [[ -s $work/service.out ]] && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.err" >&2; exit 1; }
  sleep 0.1
done
origin=$(head -n 1 "$work/service.out")
[[ -n $origin ]] || { echo "lumivane-dev-service printed no origin" >&2; exit 1; }
echo "== lumivane-dev-service (pid $service_pid) at $origin"

# What each step prints goes to stdout here, the program's stderr lines included, in order.
show() {
  printf '\n$ %s\n' "$*"
}

show "printf 'the vault code is 4711\n' | lumivane-cli send --server $origin --status"
printf 'the vault code is 4711\n' | "$cli" send --server "$origin" --status >"$work/link" 2>"$work/sent"
cat "$work/link" "$work/sent"
link=$(cat "$work/link")
status_link=$(sed -n 's/^status (keep private): //p' "$work/sent")

show "lumivane-cli status STATUS-LINK"
"$cli" status "$status_link" 2>&1

show "lumivane-cli get LINK"
"$cli" get "$link" 2>&1

show "lumivane-cli get LINK    # a second time: the secret is gone"
if "$cli" get "$link" 2>&1; then
  echo "the secret could be opened twice" >&2
  exit 1
fi

echo
echo "== what lumivane-dev-service received (--log): method, path, status, body size"
cat "$work/service.err"
# The key is the link's fragment: only identifiers and ciphertext ever leave the client.
if grep -qF -- "${link#*#}" "$work/service.err"; then
  echo "the key reached the service" >&2
  exit 1
fi

echo
echo "== stopping lumivane-dev-service (pid $service_pid)"
