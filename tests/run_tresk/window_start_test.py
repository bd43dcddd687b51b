"""Starts the windowed launcher under Xvfb from a throw-away program folder and checks the
whole start: port choice with 58731 taken, log lines, splash, editor page loaded from the
service with the bridge present, and the two ways out (close_app and /api/shutdown) ending
the process with status 0; a program folder where no log can be kept does not stop the start.  Screenshots of the splash and the editor are left in the work
folder.

usage: window_start_test.py RUN_TRESK SOURCE_DIR WORK_DIR
"""
import json
import secrets
import os
import re
import shutil
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request

RUN_TRESK, SOURCE_DIR, WORK_DIR = sys.argv[1:4]
CONVERT = "/usr/bin/convert"
IMPORT = "/usr/bin/import"

# The page reports that it was loaded (with what it saw) through the service, then waits for
# the test to name how it should end.
TEST_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Quorlin</title></head>
<body style="margin:0;background:#f4f6f2;font:32px sans-serif"><h1 style="margin:40px">Quorlin editor test page</h1>
<script>
const sleep = ms => new Promise(r => setTimeout(r, ms));
const auth = {'X-Quorlin-Token': window.quorlinServiceToken};
async function main() {
  await fetch('/api/save', {method: 'POST', headers: {'Content-Type': 'application/json', ...auth},
    body: JSON.stringify({filename: 'editor_loaded',
                          document: {bridge: typeof window.quorlinBridge, href: location.href}})});
  let how = null;
  while (!how) {
    for (const name of ['close_app', 'shutdown']) {
      const reply = await fetch('/api/open/' + name, {headers: auth});
      if (reply.ok) how = name;
    }
    await sleep(100);
  }
  if (how === 'close_app') window.quorlinBridge.close_app();
  else fetch('/api/shutdown', {method: 'POST', headers: auth});
}
main();
</script></body></html>"""

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def shows_splash(png):
    # The splash logo's green, absent from the test page.
    out = subprocess.run([CONVERT, png, "-fill", "black", "+opaque", "#8fe36a",
                          "-format", "%[fx:mean>0]", "info:"], capture_output=True, text=True)
    return out.stdout.strip() == "1"


def shows_heading(png):
    # Dark text pixels inside the window's top-left area, where the test page's heading sits.
    out = subprocess.run([CONVERT, png, "-crop", "800x150+0+0", "-threshold", "50%", "-negate",
                          "-format", "%[fx:mean>0.001]", "info:"], capture_output=True, text=True)
    return out.stdout.strip() == "1"


def program_folder(name, with_splash, logs_blocked=False):
    root = os.path.join(WORK_DIR, name)
    shutil.rmtree(root, ignore_errors=True)
    prog = os.path.join(root, "program")
    os.makedirs(os.path.join(prog, "backend"))
    os.makedirs(os.path.join(prog, "frontend", "assets"))
    with open(os.path.join(prog, "frontend", "index.html"), "w", encoding="utf-8") as f:
        f.write(TEST_PAGE)
    if with_splash:
        shutil.copy(os.path.join(SOURCE_DIR, "frontend", "assets", "splash.png"),
                    os.path.join(prog, "frontend", "assets", "splash.png"))
    shutil.copy(RUN_TRESK, os.path.join(prog, "run_tresk"))
    if logs_blocked:
        # A program folder where "logs" can't be made (a file holds the name): it stands for an
        # installed copy the user can't write to, which works for root as well.
        with open(os.path.join(prog, "logs"), "w") as f:
            f.write("not a folder")
    return root, prog


def run_case(name, with_splash, ending, logs_blocked=False):
    print(f"== {name}: splash={with_splash} ending={ending} logs_blocked={logs_blocked}")
    root, prog = program_folder(name, with_splash, logs_blocked)
    data = os.path.join(root, "data")
    token = secrets.token_hex(16)
    env = dict(os.environ, TRESK_DATA_DIR=data, GSETTINGS_BACKEND="memory", TRESK_TOKEN=token)
    env.pop("TRESK_PORT", None)
    # Hold the preferred port so the launcher must take another one.
    held = socket.socket()
    try:
        held.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        held.bind(("127.0.0.1", 58731))
        held.listen(1)
    except OSError:
        pass  # someone else holds it already
    proc = subprocess.Popen([os.path.join(prog, "run_tresk")], cwd=root, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    loaded = os.path.join(data, "projects", "editor_loaded.tresk")
    deadline = time.monotonic() + 120
    splash_shot = None
    shot = 0
    while not os.path.exists(loaded) and proc.poll() is None and time.monotonic() < deadline:
        if with_splash and splash_shot is None:
            path = os.path.join(root, f"shot_{shot}.png")
            shot += 1
            if subprocess.run([IMPORT, "-window", "root", path]).returncode == 0 and shows_splash(path):
                splash_shot = os.path.join(root, "screenshot_splash.png")
                os.replace(path, splash_shot)
            elif os.path.exists(path):
                os.remove(path)
        else:
            time.sleep(0.05)
    check(os.path.exists(loaded), f"{name}: the editor page was loaded from the service")
    if not os.path.exists(loaded):
        proc.kill()
        print(proc.communicate()[1].decode(errors="replace"))
        held.close()
        return
    # A picture for people to look at: retake until the page's heading has painted.
    editor_shot = os.path.join(root, "screenshot_editor.png")
    shot_deadline = time.monotonic() + 60
    while time.monotonic() < shot_deadline:
        subprocess.run([IMPORT, "-window", "root", editor_shot])
        if shows_heading(editor_shot):
            break
        time.sleep(0.1)
    if with_splash:
        print("splash screenshot:", splash_shot or "not caught (the editor replaced it first)")
    print("editor screenshot:", os.path.join(root, "screenshot_editor.png"))

    # The window's WM_CLASS is what the menu entry's StartupWMClass names.
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    check('("quorlin" "Quorlin")' in tree, f"{name}: a window of class quorlin: {tree[-2000:]!r}")
    with open(loaded, encoding="utf-8") as f:
        seen = json.load(f)
    m = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/", seen.get("href", ""))
    port = int(m.group(1)) if m else 0
    if not logs_blocked:
        with open(os.path.join(prog, "logs", "tresk_runtime.log"), encoding="utf-8") as f:
            log_lines = f.read().split("\n")
        check(log_lines[0] == f"Quorlin 1.1.1 starting: http://127.0.0.1:{port}",
              f"{name}: first log line names the URL: {log_lines[0]!r}")
    check(port not in (0, 58731), f"{name}: the held preferred port was not used: {port}")
    check(seen.get("bridge") == "object", f"{name}: the page sees the bridge object: {seen}")
    check(seen.get("href") == f"http://127.0.0.1:{port}/", f"{name}: page URL {seen.get('href')}")
    health_url = f"http://127.0.0.1:{port}/api/health"
    with urllib.request.urlopen(urllib.request.Request(health_url, headers={"X-Quorlin-Token": token}),
                                timeout=10) as reply:
        health = json.load(reply)
    check(health.get("port") == port, f"{name}: TRESK_PORT reaches the service: {health}")
    try:
        refused = urllib.request.urlopen(health_url, timeout=10).status
    except urllib.error.HTTPError as e:
        refused = e.code
    check(refused == 403, f"{name}: a client without the token is refused: {refused}")
    # The page got the token from the window, not from its address, the arguments or a file.
    with open(f"/proc/{proc.pid}/cmdline", "rb") as f:
        check(token.encode() not in f.read(), f"{name}: the token is not in the arguments")
    for folder, _, files in os.walk(data):
        for file in files:
            with open(os.path.join(folder, file), "rb") as f:
                check(token.encode() not in f.read(), f"{name}: the token is not in {file}")

    with open(os.path.join(data, "projects", ending + ".tresk"), "w") as f:
        f.write("{}")
    try:
        rc = proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        rc = "still running"
    held.close()
    check(rc == 0, f"{name}: exit status after {ending} is {rc}")
    if logs_blocked:
        check(os.path.isfile(os.path.join(prog, "logs")), f"{name}: the blocking file was left alone")
        return
    with open(os.path.join(prog, "logs", "tresk_runtime.log"), encoding="utf-8") as f:
        log_text = f.read()
    check(token not in log_text, f"{name}: the token is not in the log")
    expected = (f"Quorlin 1.1.1 starting: http://127.0.0.1:{port}\n"
                "Loaded backend from embedded module\n")
    check(log_text == expected, f"{name}: log holds exactly the start lines: {log_text!r}")


def run_failing_start():
    """Without a display the window can't be made: the failure goes to standard error and the
    log (the error box can't show either) and the process ends with status 1."""
    print("== no display")
    root, prog = program_folder("no_display", True)
    env = dict(os.environ, TRESK_DATA_DIR=os.path.join(root, "data"))
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "TRESK_PORT"):
        env.pop(name, None)
    proc = subprocess.run([os.path.join(prog, "run_tresk")], cwd=root, env=env,
                          capture_output=True, timeout=120)
    check(proc.returncode == 1, f"no display: exit status {proc.returncode}")
    stderr = proc.stderr.decode(errors="replace")
    check("cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set" in stderr
          and "--headless" in stderr, f"no display: standard error says why: {stderr!r}")
    with open(os.path.join(prog, "logs", "tresk_runtime.log"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    check(re.fullmatch(r"Quorlin 1\.1\.1 starting: http://127\.0\.0\.1:\d+", lines[0]) is not None,
          f"no display: first line {lines[0]!r}")
    check(lines[1:4] == ["Quorlin startup failed.", "",
                         "std::runtime_error: cannot open the display: neither DISPLAY nor "
                         "WAYLAND_DISPLAY is set (without a display, --headless serves the editor "
                         "for a browser)"],
          f"no display: failure lines {lines[1:4]!r}")
    check(len(lines) == 6 and lines[4].startswith("(while ") and lines[5] == "",
          f"no display: failure ends the log {lines[4:]!r}")


def wait_for_display():
    """Waits until the X server xvfb-run started takes connections: on a busy machine it may
    still be setting up when xvfb-run's fixed start-up wait has passed."""
    deadline = time.monotonic() + 60
    while True:
        probe = subprocess.run(["xwininfo", "-root"], capture_output=True)
        if probe.returncode == 0:
            return
        if time.monotonic() > deadline:
            check(False, f"the display {os.environ.get('DISPLAY')!r} takes no connections")
            return
        time.sleep(0.1)


os.makedirs(WORK_DIR, exist_ok=True)
run_failing_start()
wait_for_display()
run_case("with_splash", True, "close_app")
run_case("without_splash", False, "shutdown")
run_case("program_folder_not_writable", True, "shutdown", logs_blocked=True)
if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all checks passed")
