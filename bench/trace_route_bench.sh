#!/usr/bin/env bash
# The full "/api/image-trace/run" request (multipart upload of a 12-megapixel PNG, outline
# mode, default settings, reply received and parsed) against `tresk trace` of the same file.
# Runs are interleaved; the table gives medians and the route/engine ratio, and the reply size.
# Usage: bench/trace_route_bench.sh [BUILD_DIR] (RUNS=n to change the number of rounds).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
runs="${RUNS:-5}"
ninja -C "$build" tresk run_tresk >/dev/null
work="$(mktemp -d)"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
TRESK_DATA_DIR="$work/data" "$build/run_tresk/run_tresk" --headless --port "$port" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
"$build/tools/tresk" samples "$work/samples" >/dev/null
image="$work/samples/scan_4000x3000.png"
for _ in $(seq 1 100); do curl -sf "http://127.0.0.1:$port/api/health" >/dev/null && break; sleep 0.1; done

cat > "$work/request.sh" <<REQ
#!/usr/bin/env bash
curl -sf -F "file=@$image" -F 'settings={}' "http://127.0.0.1:$port/api/image-trace/run" -o "$work/reply.json"
python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/reply.json"
REQ
chmod +x "$work/request.sh"
engine="$build/tools/tresk trace $image -o $work/engine.svg"

"$work/request.sh"; $engine >/dev/null  # warm-up
for ((r = 0; r < runs; r++)); do
  /usr/bin/time -f "route %e" -a -o "$work/times.txt" "$work/request.sh"
  /usr/bin/time -f "engine %e" -a -o "$work/times.txt" $engine >/dev/null
done
python3 - "$work/times.txt" "$work/reply.json" <<'PY'
import os, statistics, sys
times = {}
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) == 2 and parts[1][0].isdigit():
        times.setdefault(parts[0], []).append(float(parts[1]))
route, engine = statistics.median(times["route"]), statistics.median(times["engine"])
print(f"route (upload, trace, metrics, reply parsed): {route:.3f} s median of {len(times['route'])}")
print(f"engine (tresk trace, same PNG):                {engine:.3f} s")
print(f"route / engine: {route / engine:.2f} (<= 1.5)")
print(f"reply size: {os.path.getsize(sys.argv[2])} bytes")
PY
