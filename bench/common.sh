# Sourced by the whole-process measurements: a scratch folder in $work and the processes in
# $pids, both gone when the script ends; and the after/before ratio of a hyperfine export.

work=$(mktemp -d "/tmp/lumivane-${bench_name:?}-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Prints "after/before: R", the ratio of the mean times of the commands named after and before.
printRatio() {
  python3 - "$1" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print("after/before: %.3f" % (results["after"] / results["before"]))
PY
}
