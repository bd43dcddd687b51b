#!/usr/bin/env bash
# Starts the headless service as a user would, checks health, data folders, the refusal of a
# taken or impossible port, and shutdown.  Waits poll with a generous deadline.
set -euo pipefail
RUN_TRESK="$1"
data=$(mktemp -d)
log=$(mktemp)
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$data" "$log"' EXIT

# Runs the condition command every 50 ms until it succeeds or 60 s have passed.
wait_until() {
  local deadline=$((SECONDS + 60))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}
url_printed() { url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$log" || true); [ -n "$url" ]; }
process_gone() { ! kill -0 $pid 2>/dev/null; }

TRESK_DATA_DIR="$data/store" "$RUN_TRESK" --headless >"$log" 2>&1 &
pid=$!
url=""
wait_until url_printed || { echo "no URL printed"; cat "$log"; exit 1; }
port=$(echo "$url" | sed 's/.*:\([0-9]*\)\//\1/')

health=$(curl -sf "${url}api/health")
expected="{\"ok\":true,\"app\":\"Quorlin\",\"version\":\"1.1.1\",\"creator\":\"Veltrane\",\"port\":$port}"
[ "$health" = "$expected" ] || { echo "health: $health"; exit 1; }
for d in projects exports uploads image_trace_tmp settings; do
  [ -d "$data/store/$d" ] || { echo "missing data folder $d"; exit 1; }
done
page=$(curl -sf "$url")
case "$page" in *"<html"*) ;; *) echo "editor page not served"; exit 1 ;; esac

# A second service on the same port must fail with a clear message, not share the port.
second=0
TRESK_DATA_DIR="$data/second" timeout 60 "$RUN_TRESK" --headless --port "$port" >"$log.second" 2>&1 || second=$?
grep -q "Port $port on 127.0.0.1 is already in use" "$log.second" ||
  { echo "taken port: status $second"; cat "$log.second"; exit 1; }
[ "$second" = 1 ] || { echo "taken port: exit status $second"; exit 1; }
for bad in 99999 0 -1 80x ""; do
  status=0
  timeout 60 "$RUN_TRESK" --headless --port "$bad" >"$log.second" 2>&1 || status=$?
  [ "$status" = 1 ] && grep -q -- "--port takes a port number from 1 to 65535" "$log.second" ||
    { echo "port \"$bad\": exit status $status"; cat "$log.second"; exit 1; }
done
rm -f "$log.second"
[ "$(curl -sf "${url}api/health")" = "$expected" ] || { echo "first service lost its port"; exit 1; }

reply=$(curl -sf -X POST -H "Content-Type: application/json" -d "{}" "${url}api/shutdown")
[ "$reply" = '{"ok":true,"message":"Quorlin shutdown requested"}' ] || { echo "shutdown: $reply"; exit 1; }
wait_until process_gone || { echo "process still running 60 s after shutdown"; exit 1; }
wait $pid && status=0 || status=$?
pid=""
[ "$status" = 0 ] || { echo "exit status $status"; exit 1; }
echo "headless service: health, folders, page, taken and impossible ports and shutdown ok"
