#!/usr/bin/env python3
"""Kills the service with SIGKILL at random moments while clients save documents, overwrite
them, export SVG and DXF, save trace SVGs and upload images in a loop.  After every kill each
file the clients wrote must be complete and parse, hold one of the versions sent (old or new),
and be no older than the last version whose write the service confirmed."""

import argparse
import hashlib
import http.client
import json
import os
import random
import sys
import threading
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
import harness  # noqa: E402
from harness import Failure, check  # noqa: E402

WRITERS = 4


def entity_count(rev):
    # Sizes from a few kB to about 100 kB, so kills land inside writes too.
    return 20 + (rev * 7919) % 800


def upload_png(owner, rev):
    # The first pixels spell the revision, so no two revisions give the same image.
    def pixel(x, y):
        if y == 0 and x < 4:
            return (rev >> (8 * x)) & 0xFF
        return (x * 5 + y * 3 + rev * 11 + len(owner)) % 256
    return harness.png_bytes(48, 48, pixel)


class Writer:
    """One client owning its files; revisions keep rising across service restarts."""

    def __init__(self, index):
        self.owner = f"doc{index}"
        self.rev = 0
        # file key -> {"acked": last confirmed rev, "sent": {rev: expected check data}}
        self.files = {}
        self.service = None
        self.stop = None
        self.error = None
        self.requests = 0

    def note_sent(self, key, rev, expected):
        self.files.setdefault(key, {"acked": 0, "sent": {}})["sent"][rev] = expected

    def note_acked(self, key, rev):
        self.files[key]["acked"] = max(self.files[key]["acked"], rev)

    def next_rev(self):
        self.rev += 1
        return self.rev

    def loop(self, service, stop):
        self.service = service
        self.stop = stop
        self.error = None
        try:
            while not self.stop.is_set():
                self.one_cycle()
        except (OSError, http.client.HTTPException) as e:
            if not self.stop.is_set() and self.service.alive():
                self.error = f"{self.owner}: request failed while the service ran: {e!r}"
        except Failure as e:
            self.error = f"{self.owner}: {e}"

    def expect_ok(self, reply, what):
        status, body = reply
        self.requests += 1
        check(status == 200, f"{what} answered {status}: {body[:200]!r}")
        return body

    def one_cycle(self):
        service = self.service
        name = self.owner
        projects_path = os.path.join(service.data_dir, "projects", name + ".tresk")

        rev = self.next_rev()
        doc = harness.make_document(name, rev, entity_count(rev))
        self.note_sent("tresk", rev, None)
        self.expect_ok(service.post_json("/api/save", {"filename": name, "document": doc}), "save")
        self.note_acked("tresk", rev)

        rev = self.next_rev()
        doc = harness.make_document(name, rev, entity_count(rev))
        self.note_sent("tresk", rev, None)
        self.expect_ok(service.post_json("/api/overwrite-tresk", {
            "filename": name, "document": doc, "current_path": projects_path}), "overwrite")
        self.note_acked("tresk", rev)

        for ext in ("svg", "dxf"):
            rev = self.next_rev()
            doc = harness.make_document(name, rev, entity_count(rev) // 2)
            self.note_sent(ext, rev, None)
            self.expect_ok(service.post_json(f"/api/export/{ext}",
                                             {"filename": name, "document": doc}), ext + " export")
            self.note_acked(ext, rev)

        rev = self.next_rev()
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg"><text>{harness.marker(name, rev)}</text>' +
               "<path d='M0 0 L1 1'/>" * (entity_count(rev) * 4) + "</svg>")
        self.note_sent("trace_svg", rev, None)
        self.expect_ok(service.post_json("/api/image-trace/save-svg",
                                         {"filename": "trace_" + name, "svg": svg}), "save-svg")
        self.note_acked("trace_svg", rev)

        rev = self.next_rev()
        png = upload_png(name, rev)
        self.note_sent("upload", rev, hashlib.sha256(png).hexdigest())
        self.expect_ok(service.post_form("/api/upload-image", [("file", name + ".png", png)]),
                       "upload")
        self.note_acked("upload", rev)

    def verify(self, data_dir):
        """Checks every file of this writer; returns how many files were checked."""
        name = self.owner
        paths = {
            "tresk": os.path.join(data_dir, "projects", name + ".tresk"),
            "svg": os.path.join(data_dir, "exports", name + ".svg"),
            "dxf": os.path.join(data_dir, "exports", name + ".dxf"),
            "trace_svg": os.path.join(data_dir, "exports", "trace_" + name + ".svg"),
            "upload": os.path.join(data_dir, "uploads", name + ".png"),
        }
        checked = 0
        for key, record in self.files.items():
            path = paths[key]
            if not os.path.exists(path):
                check(record["acked"] == 0, f"{path} is missing after a confirmed write")
                continue
            with open(path, "rb") as f:
                data = f.read()
            rev = self.revision_of(key, data, path)
            check(rev in record["sent"], f"{path} holds revision {rev}, which was never sent")
            check(rev >= record["acked"],
                  f"{path} holds revision {rev}, older than the confirmed {record['acked']}")
            checked += 1
        return checked

    def revision_of(self, key, data, path):
        name = self.owner
        if key == "tresk":
            try:
                stored = json.loads(data.decode("utf-8"))
            except ValueError as e:
                raise Failure(f"{path} is not complete JSON ({len(data)} bytes): {e}")
            revs = set(harness._revs_after(stored["entities"][0]["text"], name))
            check(len(revs) == 1, f"{path}: no single revision marker")
            rev = int(revs.pop())
            expected = harness.stored_form(harness.make_document(name, rev, entity_count(rev)))
            check(stored == expected, f"{path}: content differs from revision {rev} as sent")
            return rev
        if key in ("svg", "trace_svg"):
            try:
                revs = harness.svg_marker_revs(data, name)
            except Exception as e:
                raise Failure(f"{path} is not a complete SVG ({len(data)} bytes): {e}")
        elif key == "dxf":
            check(harness.dxf_complete(data), f"{path} is cut short ({len(data)} bytes)")
            revs = harness.dxf_marker_revs(data, name)
        else:
            check(harness.png_complete(data), f"{path} is not a complete PNG")
            digest = hashlib.sha256(data).hexdigest()
            revs = {rev for rev, sent in self.files["upload"]["sent"].items() if sent == digest}
        check(len(revs) == 1, f"{path}: expected one revision, found {sorted(revs)}")
        return revs.pop()


def check_state_files(data_dir, writers):
    settings = os.path.join(data_dir, "settings")
    projects = os.path.join(data_dir, "projects")
    allowed_current = {os.path.join(projects, w.owner + ".tresk") for w in writers}
    checked = 0
    for name, key, allowed in (("current_file_path.json", "current_path", allowed_current),
                               ("recent_save_path.json", "last_dir", {projects})):
        path = os.path.join(settings, name)
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        try:
            state = json.loads(data.decode("utf-8"))
        except ValueError as e:
            raise Failure(f"{path} is not complete JSON: {e}")
        check(list(state) == [key] and state[key] in allowed, f"{path} holds {state!r}")
        checked += 1
    return checked


def run(run_tresk, seconds, seed):
    rng = random.Random(seed)
    with harness.Workspace("crash") as work:
        data_dir = os.path.join(work.path, "data")
        writers = [Writer(i) for i in range(WRITERS)]
        rounds = interrupted = files_checked = requests = 0
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline or rounds < 3:
            service = harness.Service(run_tresk, data_dir).start()
            # Whatever an earlier kill left must not show up as a project.
            status, listing = harness.json_reply(service.request("GET", "/api/projects"))
            check(status == 200 and all(n.endswith(".tresk") and ".tmp" not in n
                                        for n in listing["projects"]),
                  f"project list after a kill: {listing!r}")
            stop = threading.Event()
            threads = [threading.Thread(target=w.loop, args=(service, stop), daemon=True)
                       for w in writers]
            for t in threads:
                t.start()
            time.sleep(rng.uniform(0.05, 1.5))
            stop.set()
            service.kill()
            for t, w in zip(threads, writers):
                t.join(30)
                check(not t.is_alive(), f"{w.owner} still waits after the kill")
                if w.error:
                    raise Failure(w.error)
            rounds += 1
            requests = sum(w.requests for w in writers)
            for w in writers:
                files_checked += w.verify(data_dir)
            files_checked += check_state_files(data_dir, writers)
            leftovers = harness.leftover_temporaries(data_dir)
            if leftovers:
                interrupted += 1
                for path in leftovers:
                    os.remove(path)
        print(f"crash-kill: {rounds} kills, {interrupted} of them inside a write (temporary file "
              f"left), {requests} confirmed requests, {files_checked} file checks, all complete "
              f"and none older than confirmed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run-tresk", required=True)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    try:
        run(args.run_tresk, args.seconds, args.seed)
    except Failure as e:
        print("FAILED:", e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
