#!/usr/bin/env python3
"""Faults the service must survive: a read-only data folder, a full file system, a vanished
image_trace_tmp folder, plug-ins that never return and clients that hang up in the middle of
an upload.  Each failure is repeated many times; afterwards the service must answer normally,
have reported each failure as a JSON error, left no temporary file and kept its memory flat."""

import argparse
import json
import os
import random
import shutil
import signal
import socket
import sys
import threading
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
import harness  # noqa: E402
from harness import Failure, check  # noqa: E402

# Memory the service may gain between the warmed-up point and the end of a fault run.
RSS_GROWTH_LIMIT_KIB = 8 * 1024


def noisy_png(seed, size=200):
    rng = random.Random(seed)
    noise = bytes(rng.randrange(256) for _ in range(size * size))
    return harness.png_bytes(size, size, lambda x, y: noise[y * size + x])


class FaultRun:
    def __init__(self, args, name):
        self.args = args
        self.name = name
        self.work = harness.Workspace(name)
        self.data_dir = os.path.join(self.work.path, "data")
        self.service = None
        self.rss = []

    def start(self, **options):
        self.service = harness.Service(self.args.run_tresk, self.data_dir, **options).start()
        return self.service

    def close(self):
        if self.service:
            self.service.kill()
        self.work.close()

    def expect(self, reply, status, what):
        got, body = reply
        check(got == status, f"{what}: expected {status}, got {got}: {body[:300]!r}")
        if got >= 400:
            _, parsed = harness.json_reply(reply)
            check(isinstance(parsed.get("detail"), str) and parsed["detail"],
                  f"{what}: error reply without a detail text: {parsed!r}")
        return body

    def healthy(self):
        self.expect(self.service.request("GET", "/api/health", timeout=10), 200, "health")

    def repeat(self, count, one_failure):
        """Runs one_failure count times; checks health throughout and memory at the end."""
        # The first hundred or so requests warm up the allocator's per-thread arenas.
        warm = min(count, max(150, count // 10))
        for i in range(count):
            one_failure(i)
            if i % 50 == 0:
                self.healthy()
            if i + 1 == warm:
                before = self.service.rss_kib()
        after = self.service.rss_kib()
        self.rss.append((count, before, after))
        check(after - before <= RSS_GROWTH_LIMIT_KIB,
              f"{self.name}: memory grew from {before} KiB to {after} KiB over {count} failures")

    def no_temporaries(self):
        left = harness.leftover_temporaries(self.data_dir)
        check(not left, f"{self.name}: temporary files left behind: {left[:5]}")

    def report(self, how, failures):
        growth = ", ".join(f"RSS {b} -> {a} KiB" for _, b, a in self.rss)
        print(f"{self.name}: {failures} failures survived ({how}); {growth}; "
              f"no temporary file left")


BIG_DOC = harness.make_document("big", 1, 600)
KEEP_DOC = harness.make_document("keep", 1, 5)


def write_failures(run, marker):
    """Requests that each have to write some 40 kB or more; each must fail with a clear 500.
    Bodies are encoded once, so the repetitions cost the service, not this client."""
    big_png = noisy_png(1)
    big_svg = "<svg xmlns='http://www.w3.org/2000/svg'>" + "<path d='M0 0 L9 9'/>" * 4000 + "</svg>"
    projects_keep = os.path.join(run.data_dir, "projects", "keep.tresk")
    json_type = {"Content-Type": "application/json"}

    def json_body(value):
        return json.dumps(value, ensure_ascii=False).encode()

    def form(fields):
        body, content_type = harness.multipart(fields)
        return body, {"Content-Type": content_type}

    requests = [
        ("save", "/api/save", json_body({"filename": "keep", "document": BIG_DOC}), json_type),
        ("overwrite", "/api/overwrite-tresk",
         json_body({"document": BIG_DOC, "current_path": projects_keep}), json_type),
        ("svg export", "/api/export/svg", json_body({"filename": "big", "document": BIG_DOC}),
         json_type),
        ("dxf export", "/api/export/dxf", json_body({"filename": "big", "document": BIG_DOC}),
         json_type),
        ("trace svg save", "/api/image-trace/save-svg",
         json_body({"filename": "big", "svg": big_svg}), json_type),
        ("upload", "/api/upload-image", *form([("file", "noise.png", big_png)])),
        ("trace", "/api/image-trace/run",
         *form([("file", "noise.png", big_png), ("settings", None, b"{}")])),
    ]

    def one_failure(i):
        what, path, body, headers = requests[i % len(requests)]
        run.expect(run.service.request("POST", path, body, headers), 500, f"{what} on a {marker}")
    return one_failure


def files_whole(run):
    """Every document, state file and export in the data folder still parses."""
    for folder, _, files in os.walk(run.data_dir):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            try:
                if name.endswith((".tresk", ".json")):
                    json.loads(data.decode("utf-8"))
                elif name.endswith(".svg"):
                    harness.ElementTree.fromstring(data)
                elif name.endswith(".dxf"):
                    check(harness.dxf_complete(data), "cut short")
                elif name.endswith(".png"):
                    check(harness.png_complete(data), "cut short")
            except (ValueError, harness.ElementTree.ParseError, Failure) as e:
                raise Failure(f"{run.name}: {path} is damaged: {e}")


def keep_intact(run):
    status, reply = harness.json_reply(run.service.request("GET", "/api/open/keep"))
    check(status == 200 and reply["document"] == harness.stored_form(KEEP_DOC),
          f"{run.name}: the document saved before the fault changed")


def fault_read_only(args):
    run = FaultRun(args, "read-only data folder")
    try:
        mounted = not args.no_mount and run.work.mount_tmpfs(run.data_dir, "64m")
        if not mounted and os.geteuid() == 0:
            print(f"{run.name}: skipped (root without mount: permissions don't stop root)")
            return harness.SKIP
        run.start()
        run.expect(run.service.post_json("/api/save", {"filename": "keep", "document": KEEP_DOC}),
                   200, "save before the fault")
        if mounted:
            check(run.work.remount(run.data_dir, "ro"), "remounting the data folder read-only")
            how = "tmpfs remounted read-only"
        else:
            for folder, dirs, files in os.walk(run.data_dir):
                for entry in dirs + files:
                    os.chmod(os.path.join(folder, entry), 0o555)
            how = "folders made read-only with chmod"
        run.repeat(args.repeat, write_failures(run, "read-only data folder"))
        keep_intact(run)
        files_whole(run)
        if mounted:
            check(run.work.remount(run.data_dir, "rw"), "remounting the data folder writable")
        else:
            for folder, dirs, files in os.walk(run.data_dir):
                for entry in dirs + files:
                    os.chmod(os.path.join(folder, entry), 0o755)
        run.expect(run.service.post_json("/api/save", {"filename": "keep", "document": BIG_DOC}),
                   200, "save after the fault")
        run.no_temporaries()
        run.report(how, args.repeat)
    finally:
        run.close()
    return 0


def fill_file_system(folder):
    """Writes a filler file until the file system is full."""
    filler = os.path.join(folder, "filler")
    chunk = b"\0" * 65536
    with open(filler, "wb", buffering=0) as f:
        try:
            while True:
                f.write(chunk)
        except OSError:
            pass
    small = b"\0" * 512
    with open(filler + "2", "wb", buffering=0) as f:
        try:
            while True:
                f.write(small)
        except OSError:
            pass
    return [filler, filler + "2"]


def limit_file_size():
    # Writes past 16 kB fail with EFBIG instead of killing the process.
    import resource
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (16384, 16384))


def fault_full_disk(args):
    run = FaultRun(args, "full file system")
    try:
        mounted = not args.no_mount and run.work.mount_tmpfs(run.data_dir, "8m")
        if mounted:
            run.start()
            how = "8 MB tmpfs filled up"
        else:
            # Not root, or no mount allowed: a file size limit makes the same writes fail.
            os.makedirs(run.data_dir, exist_ok=True)
            run.start(preexec_fn=limit_file_size)
            how = "RLIMIT_FSIZE of 16 kB (no tmpfs mount possible)"
        run.expect(run.service.post_json("/api/save", {"filename": "keep", "document": KEEP_DOC}),
                   200, "save before the fault")
        fillers = fill_file_system(run.data_dir) if mounted else []
        run.repeat(args.repeat, write_failures(run, "full file system"))
        keep_intact(run)
        files_whole(run)
        for filler in fillers:
            os.remove(filler)
        if mounted:
            run.expect(run.service.post_json("/api/save", {"filename": "keep", "document": BIG_DOC}),
                       200, "save after space came back")
        run.no_temporaries()
        run.report(how, args.repeat)
    finally:
        run.close()
    return 0


def fault_vanished_tmp(args):
    run = FaultRun(args, "vanished image_trace_tmp")
    try:
        run.start()
        tmp_dir = os.path.join(run.data_dir, "image_trace_tmp")
        png = harness.shapes_png()
        traces = max(3, args.repeat // 100)
        for i in range(traces):
            shutil.rmtree(tmp_dir, ignore_errors=True)
            status, reply = harness.json_reply(run.service.post_form(
                "/api/image-trace/run", [("file", "shapes.png", png), ("settings", None, b"{}")]))
            check(status == 200 and reply["ok"] is True and reply["entities"],
                  f"trace after image_trace_tmp vanished: {status} {str(reply)[:200]}")
            check(os.path.isdir(tmp_dir) and not os.listdir(tmp_dir),
                  f"image_trace_tmp after trace {i}: {os.listdir(tmp_dir) if os.path.isdir(tmp_dir) else 'missing'}")
        run.healthy()
        print(f"{run.name}: {traces} traces with the folder removed before each, all answered")
    finally:
        run.close()
    return 0


# The endless plug-ins say they started by creating the file named in their payload.
PLUGINS = {
    "spin.py": ("def run(payload):\n    open(payload['started'], 'w').close()\n"
                "    while True:\n        pass\n"),
    "nap.py": ("import time\n\ndef run(payload):\n    open(payload['started'], 'w').close()\n"
               "    while True:\n"
               "        try:\n            time.sleep(0.05)\n        except Exception:\n"
               "            pass\n"),
    "echo.py": "PLUGIN_META = {'name': 'Echo'}\n\ndef run(payload):\n    return {'echo': payload}\n",
    "broken.py": "def run(payload):\n    raise ValueError('broken on purpose ' + 'x' * 1000)\n",
}


def plugin_resources(root, run_tresk):
    """A resource folder of its own with the test plug-ins, and a copy of the program in it
    (the program takes the project folder above its own as its resources)."""
    for folder in ("backend", "frontend", "plugins_py", "bin"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    with open(os.path.join(root, "frontend", "index.html"), "w") as f:
        f.write("<html></html>")
    for name, source in PLUGINS.items():
        with open(os.path.join(root, "plugins_py", name), "w") as f:
            f.write(source)
    program = os.path.join(root, "bin", "run_tresk")
    shutil.copy2(run_tresk, program)
    return program


def fault_plugin_hang(args):
    run = FaultRun(args, "plug-ins that never return")
    try:
        program = plugin_resources(os.path.join(run.work.path, "resources"), args.run_tresk)
        run.service = harness.Service(program, run.data_dir,
                                      cwd=os.path.join(run.work.path, "resources")).start()
        service = run.service
        stuck = {}

        started = {name: os.path.join(run.work.path, f"started_{name}") for name in ("spin", "nap")}

        def call(name):
            try:
                stuck[name] = service.post_json(f"/api/plugins-py/{name}/run",
                                                {"started": started[name]}, timeout=300)
            except OSError as e:  # the service is killed at the end of a short run
                stuck[name] = (0, repr(e).encode())

        threads = [threading.Thread(target=call, args=(n,), daemon=True) for n in ("spin", "nap")]
        for t in threads:
            t.start()
        check(wait_until(lambda: all(os.path.exists(f) for f in started.values()) or stuck),
              "the endless plug-ins started within a minute")
        check(not stuck, f"the endless plug-ins returned at once: {stuck!r}")

        payload = {"text": "図面", "n": [1, 2.5, None]}
        status, reply = harness.json_reply(service.post_json("/api/plugins-py/echo/run", payload))
        check(status == 200 and reply == {"echo": payload}, f"echo plug-in: {status} {reply!r}")
        run.expect(service.post_json("/api/save", {"filename": "keep", "document": KEEP_DOC}),
                   200, "save while plug-ins spin")
        keep_intact(run)
        run.healthy()
        check(not stuck, "the other requests were answered only after the endless plug-ins")

        def one_failure(i):
            run.expect(service.post_json("/api/plugins-py/broken/run", {"i": i}), 500,
                       "failing plug-in")
        run.repeat(args.repeat, one_failure)
        how = "two endless plug-ins running alongside"
        if args.wait_plugin_limit:
            for t in threads:
                t.join(200)
            for name in ("spin", "nap"):
                status, reply = harness.json_reply(stuck[name])
                check(status == 500 and reply["detail"].startswith("Plugin timed out after"),
                      f"{name} after its time limit: {status} {reply!r}")
            run.expect(service.post_json("/api/plugins-py/echo/run", {}), 200, "echo afterwards")
            how += ", both stopped at the time limit"
        run.healthy()
        run.no_temporaries()
        run.report(how, args.repeat)
    finally:
        run.close()
    return 0


def wait_until(condition, seconds=60):
    """Polls condition every 20 ms until it holds (True) or the deadline passes (False)."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def half_upload(service, path, data):
    """Sends the head and half the body of a multipart upload, then hangs up."""
    body, content_type = harness.multipart([("file", "shapes.png", data),
                                            ("settings", None, b"{}")])
    head = (f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1:{service.port}\r\n"
            f"X-Quorlin-Token: {service.token}\r\n"
            f"Content-Type: {content_type}\r\nContent-Length: {len(body)}\r\n\r\n").encode()
    with socket.create_connection(("127.0.0.1", service.port), timeout=10) as sock:
        sock.sendall(head + body[:len(body) // 2])


def fault_disconnect(args):
    run = FaultRun(args, "clients hanging up mid-upload")
    try:
        service = run.start()
        png = noisy_png(2, 300)
        routes = ("/api/image-trace/run", "/api/upload-image", "/api/import-file",
                  "/api/image-trace/correct-perspective")

        def one_failure(i):
            half_upload(service, routes[i % len(routes)], png)
        run.repeat(args.repeat, one_failure)
        status, reply = harness.json_reply(service.post_form(
            "/api/image-trace/run", [("file", "shapes.png", harness.shapes_png()),
                                     ("settings", None, b"{}")]))
        check(status == 200 and reply["entities"], f"a whole trace afterwards: {status}")
        # The server notices a hang-up only when it reads: the last ones may still be open.
        wait_until(lambda: not harness.leftover_temporaries(run.data_dir))
        run.no_temporaries()
        run.report("half a multipart body sent, then the socket closed", args.repeat)
    finally:
        run.close()
    return 0


FAULTS = {
    "read-only": fault_read_only,
    "full-disk": fault_full_disk,
    "vanished-tmp": fault_vanished_tmp,
    "plugin-hang": fault_plugin_hang,
    "disconnect": fault_disconnect,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run-tresk", required=True)
    parser.add_argument("--repeat", type=int, default=1000)
    parser.add_argument("--wait-plugin-limit", action="store_true",
                        help="wait for endless plug-ins to reach their time limit")
    parser.add_argument("--no-mount", action="store_true",
                        help="stage the faults as a user without mount rights would")
    parser.add_argument("faults", nargs="*", default=list(FAULTS))
    args = parser.parse_args()
    results = []
    try:
        for name in args.faults:
            results.append(FAULTS[name](args))
    except Failure as e:
        print("FAILED:", e)
        return 1
    # Skipped only when nothing could be staged at all.
    return harness.SKIP if all(r == harness.SKIP for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
