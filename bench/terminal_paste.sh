#!/usr/bin/env bash
# Whole-process `send` of a line pasted at a pseudo-terminal: the time from the paste to the
# end of the process, against the dev service on loopback. Needs python3.
#
#   bench/terminal_paste.sh CLI DEV_SERVICE [BYTES [RUNS]]
#
# Prints the least and the median time of RUNS runs (default 5) of a BYTES-byte line (default
# 24000), ended by Enter and Ctrl-D.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 CLI DEV_SERVICE [BYTES [RUNS]]" >&2
  exit 2
fi
cli=$(realpath "$1")
service=$(realpath "$2")
bytes=${3:-24000}
runs=${4:-5}

bench_name=terminal-paste
source "$(dirname "$0")/common.sh"

"$service" > "$work/origin" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do
  [ -s "$work/origin" ] && break
  sleep 0.1
done
origin=$(head -n 1 "$work/origin")

python3 - "$cli" "$origin" "$bytes" "$runs" <<'PY'
import os, pty, select, sys, termios, time
cli, origin, size, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
times = []
for _ in range(runs):
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(cli, [cli, "send", "--server", origin])
    while termios.tcgetattr(fd)[3] & termios.ECHO:  # ready once the echo is off
        time.sleep(0.001)
    data = b"p" * size + b"\n\x04"
    start = time.perf_counter()
    while data:
        data = data[os.write(fd, data):]
    while True:
        select.select([fd], [], [], 5)
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
    os.waitpid(pid, 0)
    times.append(time.perf_counter() - start)
times.sort()
print("%d bytes: min %.1f ms, median %.1f ms" % (size, times[0] * 1000, times[len(times) // 2] * 1000))
PY
