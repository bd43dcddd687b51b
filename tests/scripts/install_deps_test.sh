#!/usr/bin/env bash
# install-deps waits for apt's lock: its apt_get runs a stand-in apt-get that finds the lock held
# a given number of times, and must retry until the lock is free, tell once that it waits, give
# up with a message when its time is up, and not retry other failures.
set -uo pipefail
SCRIPT="$1/scripts/install-deps"
stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
cat >"$stub/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$STUB_DIR/calls"
held=$(cat "$STUB_DIR/held")
if [ "$held" -gt 0 ]; then
  echo $((held - 1)) >"$STUB_DIR/held"
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
  exit 100
fi
if [ -n "${STUB_FAILURE:-}" ]; then echo "E: $STUB_FAILURE" >&2; exit 100; fi
exit 0
STUB
printf '#!/bin/sh\nexec "$@"\n' >"$stub/sudo"
chmod +x "$stub/apt-get" "$stub/sudo"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# held | wait (s) | other failure | status | apt-get calls | what standard error says
cases=(
  "0|60||0|1|"
  "3|60||0|4|another package manager holds apt's lock; waiting up to 60 s"
  "99|0||100|1|apt's lock was still held after 0 s"
  "0|60|Unable to locate package nosuch|100|1|Unable to locate package nosuch"
)
for row in "${cases[@]}"; do
  IFS='|' read -r held wait failure want_status want_calls says <<<"$row"
  echo "$held" >"$stub/held"
  : >"$stub/calls"
  status=0
  err=$(PATH="$stub:$PATH" STUB_DIR="$stub" STUB_FAILURE="$failure" APT_LOCK_WAIT="$wait" \
    APT_LOCK_POLL=0 INSTALL_DEPS_FUNCTIONS_ONLY=1 \
    bash -c 'source "$1" && apt_get install -y some-package' _ "$SCRIPT" 2>&1) || status=$?
  calls=$(wc -l <"$stub/calls")
  [ "$status" = "$want_status" ] || fail "held $held: status $status, not $want_status"
  [ "$calls" = "$want_calls" ] || fail "held $held: $calls calls of apt-get, not $want_calls"
  if [ -n "$says" ]; then
    [ "$(grep -cF -- "$says" <<<"$err")" = 1 ] || fail "held $held: said $err"
  elif grep -q "install-deps:" <<<"$err"; then
    fail "held $held: said $err"
  fi
  # apt's own wait for the dpkg lock is asked for on every call, before the arguments.
  if grep -qv -- "^-o DPkg::Lock::Timeout=0 install -y some-package$" "$stub/calls"; then
    fail "held $held: apt-get called as $(cat "$stub/calls")"
  fi
done
[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "install-deps: waits for apt's lock, gives up in time, passes other failures on"
