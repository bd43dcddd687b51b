#!/usr/bin/env bash
# Starts the headless service as a user would, checks the token in the printed URL and its
# refusals, health, data folders, the refusal of a taken or impossible port, and shutdown.  Waits poll with a generous deadline.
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
# The token of the URL a log printed, or nothing.
printed_token() { grep -o '?token=[0-9a-f]*$' "$1" | cut -c8- || true; }
process_gone() { ! kill -0 $pid 2>/dev/null; }

TRESK_DATA_DIR="$data/store" "$RUN_TRESK" --headless >"$log" 2>&1 &
pid=$!
url=""
wait_until url_printed || { echo "no URL printed"; cat "$log"; exit 1; }
port=$(echo "$url" | sed 's/.*:\([0-9]*\)\//\1/')
token=$(printed_token "$log")
[ ${#token} -ge 32 ] || { echo "no token of 128 bits in the URL: $(cat "$log")"; exit 1; }
auth=(-H "X-Quorlin-Token: $token")

# Without the token, or with another, every data route refuses; the page is served.
for wrong in "" "-H X-Quorlin-Token:${token%?}x" "-H X-Quorlin-Token:$token$token"; do
  status=$(curl -s -o /dev/null -w '%{http_code}' $wrong "${url}api/health")
  [ "$status" = 403 ] || { echo "health with \"$wrong\": $status"; exit 1; }
done
# The token is never in the process's arguments nor in a file of the data folder.
if ps -o args= -p "$pid" | grep -q -- "$token"; then echo "token in the arguments"; exit 1; fi
if grep -rq -- "$token" "$data/store"; then echo "token in the data folder"; exit 1; fi

health=$(curl -sf "${auth[@]}" "${url}api/health")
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
[ "$(curl -sf "${auth[@]}" "${url}api/health")" = "$expected" ] || { echo "first service lost its port"; exit 1; }

# Every launch makes a token of its own; TRESK_TOKEN gives it instead.
other_log="$log.other"
TRESK_DATA_DIR="$data/other" "$RUN_TRESK" --headless >"$other_log" 2>&1 &
other=$!
wait_until grep -q token= "$other_log" || { echo "second launch printed no URL"; exit 1; }
other_token=$(printed_token "$other_log")
kill $other; wait $other 2>/dev/null || true
[ -n "$other_token" ] && [ "$other_token" != "$token" ] || { echo "tokens repeat: $other_token"; exit 1; }
TRESK_TOKEN=given-by-script TRESK_DATA_DIR="$data/other" "$RUN_TRESK" --headless >"$other_log" 2>&1 &
other=$!
wait_until grep -q token= "$other_log" || { echo "third launch printed no URL"; exit 1; }
kill $other; wait $other 2>/dev/null || true
grep -q '?token=given-by-script$' "$other_log" || { echo "TRESK_TOKEN not used: $(cat "$other_log")"; exit 1; }
rm -f "$other_log"

reply=$(curl -sf "${auth[@]}" -X POST -H "Content-Type: application/json" -d "{}" "${url}api/shutdown")
[ "$reply" = '{"ok":true,"message":"Quorlin shutdown requested"}' ] || { echo "shutdown: $reply"; exit 1; }
wait_until process_gone || { echo "process still running 60 s after shutdown"; exit 1; }
wait $pid && status=0 || status=$?
pid=""
[ "$status" = 0 ] || { echo "exit status $status"; exit 1; }
echo "headless service: token, health, folders, page, taken and impossible ports and shutdown ok"
