#!/usr/bin/env bash
# Starts the headless service as a user would, checks health, data folders and shutdown.
set -euo pipefail
RUN_TRESK="$1"
data=$(mktemp -d)
log=$(mktemp)
trap 'kill $pid 2>/dev/null || true; rm -rf "$data" "$log"' EXIT

TRESK_DATA_DIR="$data/store" "$RUN_TRESK" --headless >"$log" 2>&1 &
pid=$!
url=""
for _ in $(seq 1 100); do
  url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$log" || true)
  [ -n "$url" ] && break
  sleep 0.05
done
[ -n "$url" ] || { echo "no URL printed"; cat "$log"; exit 1; }
port=$(echo "$url" | sed 's/.*:\([0-9]*\)\//\1/')

health=$(curl -sf "${url}api/health")
expected="{\"ok\":true,\"app\":\"Quorlin\",\"version\":\"1.1.1\",\"creator\":\"Veltrane\",\"port\":$port}"
[ "$health" = "$expected" ] || { echo "health: $health"; exit 1; }
for d in projects exports uploads image_trace_tmp settings; do
  [ -d "$data/store/$d" ] || { echo "missing data folder $d"; exit 1; }
done
page=$(curl -sf "$url")
case "$page" in *"<html"*) ;; *) echo "editor page not served"; exit 1 ;; esac

reply=$(curl -sf -X POST -d "" "${url}api/shutdown")
[ "$reply" = '{"ok":true,"message":"Quorlin shutdown requested"}' ] || { echo "shutdown: $reply"; exit 1; }
for _ in $(seq 1 40); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.05
done
if kill -0 $pid 2>/dev/null; then echo "process still running after shutdown"; exit 1; fi
wait $pid && status=0 || status=$?
[ "$status" = 0 ] || { echo "exit status $status"; exit 1; }
echo "headless service: health, folders, page and shutdown ok"
