#!/usr/bin/env python3
"""The "/api/image-trace/run" request against `tresk trace` of the same image, side by side.

The service runs headless on a free loopback port with a temporary data folder.  Its CPU for
one request is read from /proc/<pid>/stat before and after the request (user + system of all
its threads); the engine's is that of one `tresk trace` process (GNU time).  Rounds are
interleaved, one untimed warm-up first; the figures are medians.  Prints a Markdown section.

Usage: bench/trace_route_bench.py [BUILD_DIR] [--image PNG] [--runs N] [--reply FILE]
                                  [--baseline RUN_TRESK]
Without --image the 12-megapixel scan of `tresk samples` is used.  --baseline runs a second
service from another build of run_tresk in the same rounds (a before/after comparison).
"""
from __future__ import annotations

import secrets
import argparse
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
import uuid
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TIME = "/usr/bin/time"
CPU_GOAL = 1.5


class Service:
    def __init__(self, run_tresk: Path, data_dir: Path):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.token = secrets.token_hex(16)
        self.process = subprocess.Popen(
            [str(run_tresk), "--headless", "--port", str(self.port)],
            env=dict(os.environ, TRESK_DATA_DIR=str(data_dir), TRESK_TOKEN=self.token),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                urllib.request.urlopen(urllib.request.Request(
                    f"http://127.0.0.1:{self.port}/api/health",
                    headers={"X-Quorlin-Token": self.token}), timeout=1).read()
                return
            except OSError:
                time.sleep(0.1)
        self.stop()
        raise SystemExit("the service did not answer /api/health")

    def cpu_s(self) -> float:
        fields = Path(f"/proc/{self.process.pid}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def trace(self, body: bytes, boundary: str) -> tuple[float, float, bytes]:
        """One request: wall seconds, service CPU seconds, the reply's bytes."""
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.port}/api/image-trace/run", data=body,
            headers={"Content-Type": f"multipart/form-data; boundary={boundary}",
                     "X-Quorlin-Token": self.token})
        cpu0 = self.cpu_s()
        start = time.perf_counter()
        with urllib.request.urlopen(request, timeout=300) as response:
            reply = response.read()
        wall = time.perf_counter() - start
        # The reply is read whole before the CPU is read, so the service has sent everything.
        cpu = self.cpu_s() - cpu0
        return wall, cpu, reply

    def stop(self) -> None:
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def engine_run(tresk: Path, image: Path, svg: Path) -> tuple[float, float]:
    with tempfile.NamedTemporaryFile() as usage:
        start = time.perf_counter()
        subprocess.run([TIME, "-f", "%U %S", "-o", usage.name, str(tresk), "trace", str(image),
                        "-o", str(svg)], check=True, stdout=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        user, system = Path(usage.name).read_text().split()[-2:]
    return wall, float(user) + float(system)


def multipart(image: Path) -> tuple[bytes, str]:
    boundary = "quorlinbench" + uuid.uuid4().hex
    body = b"".join([
        f'--{boundary}\r\nContent-Disposition: form-data; name="settings"\r\n\r\n{{}}\r\n'.encode(),
        f'--{boundary}\r\nContent-Disposition: form-data; name="file"; filename="{image.name}"\r\n'
        "Content-Type: image/png\r\n\r\n".encode(),
        image.read_bytes(), f"\r\n--{boundary}--\r\n".encode()])
    return body, boundary


def fmt(seconds: float) -> str:
    return f"{seconds * 1000:.1f} ms" if seconds < 1 else f"{seconds:.3f} s"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", nargs="?", default=str(ROOT / "build"))
    parser.add_argument("--image", help="PNG to trace (default: scan_4000x3000 of tresk samples)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--reply", help="write the last reply here")
    parser.add_argument("--baseline", help="another run_tresk to measure in the same rounds")
    args = parser.parse_args()
    build = Path(args.build_dir).resolve()
    tresk, run_tresk = build / "tools" / "tresk", build / "run_tresk" / "run_tresk"
    with tempfile.TemporaryDirectory(prefix="quorlin_route_bench_") as tmp:
        work = Path(tmp)
        if args.image:
            image = Path(args.image).resolve()
        else:
            subprocess.run([str(tresk), "samples", str(work / "samples")], check=True,
                           stdout=subprocess.DEVNULL)
            image = work / "samples" / "scan_4000x3000.png"
        body, boundary = multipart(image)
        service = Service(run_tresk, work / "data")
        baseline = Service(Path(args.baseline), work / "baseline_data") if args.baseline else None
        route_wall, route_cpu, engine_wall, engine_cpu = [], [], [], []
        base_wall, base_cpu = [], []
        reply = b""
        try:
            for round_index in range(args.runs + 1):
                wall, cpu, reply = service.trace(body, boundary)
                if not json.loads(reply).get("ok"):
                    raise SystemExit("reply without ok")
                if baseline:
                    b_wall, b_cpu, _ = baseline.trace(body, boundary)
                    if round_index > 0:
                        base_wall.append(b_wall)
                        base_cpu.append(b_cpu)
                e_wall, e_cpu = engine_run(tresk, image, work / "engine.svg")
                if round_index == 0:
                    continue  # warm-up: file cache, first allocations of the service
                route_wall.append(wall)
                route_cpu.append(cpu)
                engine_wall.append(e_wall)
                engine_cpu.append(e_cpu)
        finally:
            service.stop()
            if baseline:
                baseline.stop()
        if args.reply:
            Path(args.reply).write_bytes(reply)
    rw, rc = statistics.median(route_wall), statistics.median(route_cpu)
    ew, ec = statistics.median(engine_wall), statistics.median(engine_cpu)
    ratio = rc / ec
    verdict = "met" if ratio <= CPU_GOAL else "**not met**"
    print("## Trace route against the engine\n")
    print(f"`bench/trace_route_bench.py`: the whole \"/api/image-trace/run\" request for "
          f"`{image.name}` (multipart upload, outline trace, metrics, reply received) against "
          f"`tresk trace` of the same file, {args.runs} interleaved rounds after one warm-up, "
          f"medians. The route's CPU is the service process's (all threads, from "
          f"/proc/<pid>/stat around each request). Reply size {len(reply) / 1024:.0f} KB.\n")
    print("| program | wall | ratio | CPU | ratio |")
    print("|---|---:|---:|---:|---:|")
    print(f"| POST /api/image-trace/run | {fmt(rw)} | {rw / ew:.2f} | {fmt(rc)} | {ratio:.2f} |")
    if baseline:
        bw, bc = statistics.median(base_wall), statistics.median(base_cpu)
        print(f"| POST /api/image-trace/run, baseline build | {fmt(bw)} | {bw / ew:.2f} | "
              f"{fmt(bc)} | {bc / ec:.2f} |")
    print(f"| tresk trace PNG | {fmt(ew)} | 1.00 | {fmt(ec)} | 1.00 |")
    print(f"\n- POST /api/image-trace/run / tresk trace PNG (CPU): {ratio:.2f}, goal ≤ {CPU_GOAL} — "
          f"{verdict}")
    print(f"- route CPU per round: {', '.join(fmt(c) for c in route_cpu)}; engine: "
          f"{', '.join(fmt(c) for c in engine_cpu)}")
    if baseline:
        print(f"- baseline build's route CPU per round: {', '.join(fmt(c) for c in base_cpu)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
