#!/usr/bin/env bash
# The window program from a terminal, as Debian's programs behave: --help and --version on
# standard output with status 0, a bad argument as one line and the usage on standard error with
# status 2, and a privileged port named as such (run as a user without privileges: as nobody when
# the test runs as root).
set -euo pipefail
RUN_TRESK="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out="$scratch/out"
err="$scratch/err"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# args | status | stream the text goes to | how its first line begins
cases=(
  "--help|0|out|usage: run_tresk [FILE]"
  "-h|0|out|usage: run_tresk [FILE]"
  "help|0|out|usage: run_tresk [FILE]"
  "--headless --help|0|out|usage: run_tresk [FILE]"
  "--version|0|out|run_tresk (Quorlin) "
  "--bogus|2|err|run_tresk: unknown option --bogus"
  "--headless -x|2|err|run_tresk: unknown option -x"
  "--port 8080|2|err|run_tresk: --port goes with --headless"
  "--headless --port|2|err|run_tresk: --port needs a port number"
  "a.tresk b.tresk|2|err|run_tresk: one file at a time"
)
for row in "${cases[@]}"; do
  IFS='|' read -r args want_status stream first <<<"$row"
  status=0
  # shellcheck disable=SC2086  # the arguments are split on purpose
  env -u DISPLAY -u WAYLAND_DISPLAY TRESK_DATA_DIR="$scratch/data" timeout 60 "$RUN_TRESK" $args \
    >"$out" 2>"$err" || status=$?
  [ "$status" = "$want_status" ] || fail "run_tresk $args: status $status, not $want_status"
  if [ "$stream" = out ]; then text="$out" other="$err"; else text="$err" other="$out"; fi
  case "$(head -n 1 "$text")" in
    "$first"*) ;;
    *) fail "run_tresk $args: first line $(head -n 1 "$text" | cut -c1-120)" ;;
  esac
  [ ! -s "$other" ] || fail "run_tresk $args: the other stream holds $(head -c 200 "$other")"
  if [ "$stream" = err ]; then
    grep -q "^usage: run_tresk \[FILE\]$" "$err" ||
      fail "run_tresk $args: no usage after the error"
  fi
done
# The version line is the build's version: the project's, then the commit count.
head -n 1 <("$RUN_TRESK" --version) | grep -Eq '^run_tresk \(Quorlin\) [0-9]+\.[0-9]+\.[0-9]+(\+git[0-9]+)?$' ||
  fail "version line: $("$RUN_TRESK" --version | head -n 1)"
"$RUN_TRESK" --version | sed -n 2p | grep -Eq '^commit [0-9a-f]{4,}|^commit unknown$' ||
  fail "commit line: $("$RUN_TRESK" --version | sed -n 2p)"

# A privileged port: only a user without privileges is refused it.
start=$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)
as_user=()
if [ "$(id -u)" = 0 ]; then
  if command -v runuser >/dev/null; then as_user=(runuser -u nobody --); else as_user=(none); fi
fi
if [ "$start" -le 1 ] || [ "${as_user[0]:-}" = none ]; then
  echo "privileged port: not staged (ports from $start are open to everyone, or no runuser)"
else
  chmod 0777 "$scratch"
  status=0
  "${as_user[@]}" env TRESK_DATA_DIR="$scratch/nobody" timeout 60 "$RUN_TRESK" --headless --port 1 \
    >"$out" 2>"$err" || status=$?
  [ "$status" = 1 ] || fail "privileged port: status $status"
  grep -q "^Port 1 on 127.0.0.1 is privileged: only root may serve on ports below $start; choose another with --port ($start or above)$" "$err" ||
    fail "privileged port: $(cat "$err")"
  if grep -q "in use" "$err"; then fail "privileged port called in use"; fi
fi

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "window program: help, version, bad arguments and the privileged port ok"
