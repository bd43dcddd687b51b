#!/usr/bin/env python3
"""Load on loopback: many clients save, open and export documents of their own at once while
traces run one after another.  No request may fail, every client must get back exactly what
it saved (no lost or mixed-up documents), and the service's memory must stay flat.  Prints
the requests served with p50/p99 latencies per route."""

import argparse
import http.client
import os
import sys
import threading
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
import harness  # noqa: E402
from harness import Failure, check  # noqa: E402

# Memory the service may gain between the end of the warm-up and the end of the run.
RSS_GROWTH_LIMIT_KIB = 32 * 1024


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.latencies = {}
        self.errors = []

    def add(self, route, seconds):
        with self.lock:
            self.latencies.setdefault(route, []).append(seconds)

    def fail(self, text):
        with self.lock:
            self.errors.append(text)


class RequestFailed(Exception):
    pass


def timed(stats, route, send):
    start = time.perf_counter()
    try:
        reply = send()
    except (OSError, http.client.HTTPException) as e:
        raise RequestFailed(f"{route} failed after {time.perf_counter() - start:.3f} s: {e!r}")
    stats.add(route, time.perf_counter() - start)
    return reply


def client_loop(service, index, deadline, stats, last_saved):
    owner = f"client{index:02d}"
    projects_path = os.path.join(service.data_dir, "projects", owner + ".tresk")
    rev = 0
    try:
        while time.monotonic() < deadline and not stats.errors:
            rev += 1
            doc = harness.make_document(owner, rev, 20 + (rev * 13 + index) % 40)
            if rev % 5 == 0:
                status, reply = harness.json_reply(timed(stats, "overwrite-tresk", lambda: (
                    service.post_json("/api/overwrite-tresk", {
                        "filename": owner, "document": doc, "current_path": projects_path}))))
                check(status == 200 and reply["path"] == projects_path,
                      f"{owner} overwrite: {status} {reply!r}")
            else:
                status, reply = harness.json_reply(timed(stats, "save", lambda: service.post_json(
                    "/api/save", {"filename": owner, "document": doc})))
                check(status == 200 and reply["filename"] == owner + ".tresk",
                      f"{owner} save: {status} {reply!r}")
            last_saved[owner] = doc

            status, reply = harness.json_reply(timed(stats, "open", lambda: service.request(
                "GET", f"/api/open/{owner}")))
            check(status == 200 and reply["document"] == harness.stored_form(doc),
                  f"{owner} opened something other than revision {rev} it saved")

            status, body = timed(stats, "export/svg", lambda: service.post_json(
                "/api/export/svg", {"filename": owner, "document": doc}))
            check(status == 200, f"{owner} svg export: {status} {body[:200]!r}")
            check(harness.svg_marker_revs(body, owner) == {rev},
                  f"{owner} svg export is not revision {rev}")

            status, body = timed(stats, "export/dxf", lambda: service.post_json(
                "/api/export/dxf", {"filename": owner, "document": doc}))
            check(status == 200 and harness.dxf_complete(body),
                  f"{owner} dxf export: {status} {body[-40:]!r}")
            check(harness.dxf_marker_revs(body, owner) == {rev},
                  f"{owner} dxf export is not revision {rev}")
    except Failure as e:
        stats.fail(str(e))
    except RequestFailed as e:
        stats.fail(f"{owner}: {e}")


def trace_loop(service, deadline, stats, counts):
    png = harness.shapes_png()
    expected = None
    try:
        while time.monotonic() < deadline and not stats.errors:
            status, reply = harness.json_reply(timed(stats, "image-trace/run", lambda: (
                service.post_form("/api/image-trace/run",
                                  [("file", "shapes.png", png), ("settings", None, b"{}")]))))
            check(status == 200 and reply["ok"] is True, f"trace: {status}")
            count = len(reply["entities"])
            expected = count if expected is None else expected
            check(count == expected, f"trace gave {count} entities, earlier {expected}")
            with stats.lock:
                counts["traces"] += 1
    except Failure as e:
        stats.fail(str(e))
    except RequestFailed as e:
        stats.fail(f"tracer: {e}")


def run(args):
    with harness.Workspace("load") as work:
        service = harness.Service(args.run_tresk, os.path.join(work.path, "data")).start()
        try:
            stats = Stats()
            last_saved = {}
            counts = {"traces": 0}
            start = time.monotonic()
            deadline = start + args.seconds
            threads = [threading.Thread(target=client_loop,
                                        args=(service, i, deadline, stats, last_saved))
                       for i in range(args.clients)]
            # Two tracers, so traces also queue behind each other as the service runs them
            # one at a time.
            threads += [threading.Thread(target=trace_loop, args=(service, deadline, stats, counts))
                        for _ in range(2)]
            for t in threads:
                t.start()
            rss = []
            while any(t.is_alive() for t in threads):
                rss.append((time.monotonic() - start, service.rss_kib()))
                time.sleep(0.5)
            for t in threads:
                t.join()
            if stats.errors:
                raise Failure(f"{len(stats.errors)} failures: " + "; ".join(stats.errors[:5]))

            for owner, doc in sorted(last_saved.items()):
                status, reply = harness.json_reply(service.request("GET", f"/api/open/{owner}"))
                check(status == 200 and reply["document"] == harness.stored_form(doc),
                      f"{owner}: the stored document is not the last one saved")

            warm = [kib for t, kib in rss if t >= args.seconds * 0.25]
            rss_warm, rss_end, rss_max = warm[0], rss[-1][1], max(k for _, k in rss)
            report(args, stats, counts, len(last_saved), rss_warm, rss_end, rss_max)
            check(rss_end - rss_warm <= RSS_GROWTH_LIMIT_KIB,
                  f"memory grew from {rss_warm} KiB to {rss_end} KiB during the load")
        finally:
            service.kill()


def report(args, stats, counts, documents, rss_warm, rss_end, rss_max):
    total = sum(len(v) for v in stats.latencies.values())
    print(f"load: {args.clients} clients + 2 tracers for {args.seconds:g} s: {total} requests "
          f"served, 0 failed, {documents} documents verified, {counts['traces']} traces")
    worker = []
    for route, values in sorted(stats.latencies.items()):
        values.sort()
        if route != "image-trace/run":
            worker.extend(values)
        print(f"  {route:16} {len(values):7} requests  p50 {1000 * harness.percentile(values, 0.5):8.1f} ms"
              f"  p99 {1000 * harness.percentile(values, 0.99):8.1f} ms"
              f"  max {1000 * values[-1]:8.1f} ms")
    worker.sort()
    print(f"  worker routes    {len(worker):7} requests  p50 {1000 * harness.percentile(worker, 0.5):8.1f} ms"
          f"  p99 {1000 * harness.percentile(worker, 0.99):8.1f} ms"
          f"  ({len(worker) / args.seconds:.0f} per s)")
    print(f"  service RSS: {rss_warm} KiB after warm-up, {rss_end} KiB at the end, "
          f"{rss_max} KiB at most")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run-tresk", required=True)
    parser.add_argument("--clients", type=int, default=50)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    try:
        run(args)
    except Failure as e:
        print("FAILED:", e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
