"""Shared pieces of the reliability tests: the headless service as a child process, HTTP
requests on loopback, test documents, images and the checks on written files."""

import http.client
import secrets
import json
import math
import os
import random
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import uuid
import xml.etree.ElementTree as ElementTree
import zlib

SKIP = 77  # ctest's SKIP_RETURN_CODE


class Failure(Exception):
    """A reliability check that did not hold."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Service:
    """run_tresk --headless on a port of its own, with TRESK_DATA_DIR set to data_dir."""

    def __init__(self, run_tresk, data_dir, cwd=None, preexec_fn=None, log_path=None):
        self.run_tresk = run_tresk
        self.data_dir = data_dir
        self.cwd = cwd
        self.preexec_fn = preexec_fn
        self.log_path = log_path or os.path.join(os.path.dirname(data_dir), "service.log")
        self.process = None
        self.port = None
        # The service's token, sent with every request of request().
        self.token = secrets.token_hex(16)

    def start(self):
        # Another test may take the port between choosing and binding it: try a few.
        for _ in range(5):
            self.port = free_port()
            env = dict(os.environ, TRESK_DATA_DIR=self.data_dir, TRESK_TOKEN=self.token)
            env.pop("TRESK_PORT", None)
            log = open(self.log_path, "ab")
            self.process = subprocess.Popen(
                [self.run_tresk, "--headless", "--port", str(self.port)],
                cwd=self.cwd, env=env, stdout=subprocess.PIPE, stderr=log,
                preexec_fn=self.preexec_fn)
            log.close()
            if self._wait_until_serving():
                return self
            self.kill()
        raise Failure("the service did not start; see " + self.log_path)

    def _wait_until_serving(self):
        deadline = time.monotonic() + 20
        line = b""
        while time.monotonic() < deadline and b"\n" not in line:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.1)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 4096)
                if not chunk:
                    return False
                line += chunk
            elif self.process.poll() is not None:
                return False
        if b"http://127.0.0.1:" not in line:
            return False
        while time.monotonic() < deadline:
            try:
                if self.request("GET", "/api/health", timeout=2)[0] == 200:
                    return True
            except OSError:
                time.sleep(0.02)
        return False

    def connection(self, timeout=120):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None, timeout=120):
        """(status, body bytes) of one request on a connection of its own."""
        conn = self.connection(timeout)
        try:
            headers = dict(headers or {})
            headers.setdefault("Connection", "close")
            headers.setdefault("X-Quorlin-Token", self.token)
            conn.request(method, path, body=body, headers=headers)
            response = conn.getresponse()
            return response.status, response.read()
        finally:
            conn.close()

    def post_json(self, path, value, timeout=120):
        status, body = self.request("POST", path, json.dumps(value, ensure_ascii=False).encode(),
                                    {"Content-Type": "application/json"}, timeout)
        return status, body

    def post_form(self, path, fields, timeout=120):
        body, content_type = multipart(fields)
        return self.request("POST", path, body, {"Content-Type": content_type}, timeout)

    def rss_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise Failure("no VmRSS for the service")

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def kill(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        self.process.stdout.close()
        self.process = None


def json_reply(status_body):
    status, body = status_body
    try:
        return status, json.loads(body)
    except ValueError:
        raise Failure(f"status {status} with a body that is not JSON: {body[:200]!r}")


def multipart(fields):
    """fields: (name, filename or None, bytes) triples -> (body, content type)."""
    boundary = "quorlin" + uuid.uuid4().hex
    parts = []
    for name, filename, data in fields:
        disposition = f'form-data; name="{name}"'
        if filename is not None:
            disposition += f'; filename="{filename}"'
        head = f"--{boundary}\r\nContent-Disposition: {disposition}\r\n"
        if filename is not None:
            head += "Content-Type: application/octet-stream\r\n"
        parts.append(head.encode() + b"\r\n" + data + b"\r\n")
    body = b"".join(parts) + f"--{boundary}--\r\n".encode()
    return body, "multipart/form-data; boundary=" + boundary


def png_bytes(width, height, pixel):
    """A grey 8-bit PNG; pixel(x, y) gives 0..255."""
    rows = b"".join(b"\x00" + bytes(pixel(x, y) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


def shapes_png(size=160):
    """Black discs and a ring on white: a few outlines for the tracer."""
    def pixel(x, y):
        for cx, cy, r_out, r_in in ((40, 40, 25, 0), (110, 50, 30, 15), (70, 120, 20, 0)):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if r_in * r_in <= d2 <= r_out * r_out:
                return 0
        return 255
    return png_bytes(size, size, pixel)


def png_complete(data):
    """True when data is a PNG whose chunks all check out and end with IEND."""
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return False
    pos = 8
    while pos + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        end = pos + 12 + length
        if end > len(data):
            return False
        crc = struct.unpack(">I", data[end - 4:end])[0]
        if zlib.crc32(data[pos + 4:end - 4]) & 0xFFFFFFFF != crc:
            return False
        if kind == b"IEND":
            return end == len(data)
        pos = end
    return False


def marker(owner, rev):
    return f"{owner} rev {rev}"


def make_document(owner, rev, entity_count):
    """A drawing whose content is fixed by (owner, rev): mixed entities and a text marker."""
    rng = random.Random(f"{owner}/{rev}")
    entities = [{"id": "m", "type": "text", "x": 5, "y": 5, "text": marker(owner, rev), "size": 3}]
    for i in range(entity_count):
        kind = i % 4
        x, y = round(rng.uniform(0, 280), 3), round(rng.uniform(0, 200), 3)
        if kind == 0:
            entities.append({"id": f"e{i}", "type": "line", "layer": "0",
                             "points": [[x, y], [x + rng.randint(1, 20), y + 0.5]]})
        elif kind == 1:
            entities.append({"id": f"e{i}", "type": "circle", "cx": x, "cy": y,
                             "r": rng.randint(1, 9), "lineWidth": 0.3})
        elif kind == 2:
            entities.append({"id": f"e{i}", "type": "rect", "x": x, "y": y,
                             "width": rng.uniform(1, 15), "height": rng.randint(1, 15)})
        else:
            entities.append({"id": f"e{i}", "type": "polyline", "name": "図形",
                             "points": [[x + j, y + rng.random()] for j in range(6)]})
    return {"unit": "mm", "paper": {"size": "A4", "orientation": "landscape", "width": 297,
                                    "height": 210},
            "entities": entities}


def stored_form(document):
    """The document as storage writes it: "app" and "version" added when missing."""
    stored = dict(document)
    stored.setdefault("app", "Quorlin")
    stored.setdefault("version", "1.000")
    return stored


def svg_marker_revs(data, owner):
    """The revisions of owner's marker in a complete SVG file; raises when it doesn't parse."""
    root = ElementTree.fromstring(data)
    texts = " ".join(t for t in root.itertext())
    return {int(word) for word in _revs_after(texts, owner)}


def dxf_complete(data):
    return data.endswith(b"\n  0\nEOF\n") or data.endswith(b"\r\n  0\r\nEOF\r\n")


def dxf_marker_revs(data, owner):
    return {int(word) for word in _revs_after(data.decode("utf-8", "replace"), owner)}


def _revs_after(text, owner):
    needle = f"{owner} rev "
    pos = text.find(needle)
    while pos >= 0:
        start = pos + len(needle)
        end = start
        while end < len(text) and text[end].isdigit():
            end += 1
        yield text[start:end]
        pos = text.find(needle, end)


def leftover_temporaries(data_dir):
    """Temporary files of interrupted or failed writes anywhere in the data folder."""
    found = []
    for folder, _, files in os.walk(data_dir):
        for name in files:
            if ".tmp" in name or os.path.basename(folder) == "image_trace_tmp":
                found.append(os.path.join(folder, name))
    return sorted(found)


def percentile(sorted_values, fraction):
    if not sorted_values:
        return 0.0
    # Nearest rank: the smallest value with at least that fraction of values at or below it.
    index = max(0, math.ceil(fraction * len(sorted_values)) - 1)
    return sorted_values[min(index, len(sorted_values) - 1)]


class Workspace:
    """A temporary folder removed at the end, with unmounting of anything mounted inside."""

    def __init__(self, tag):
        self.path = tempfile.mkdtemp(prefix=f"quorlin_{tag}_")
        self.mounts = []

    def mount_tmpfs(self, folder, size):
        os.makedirs(folder, exist_ok=True)
        if os.geteuid() != 0:
            return False
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            return False
        self.mounts.append(folder)
        return True

    def remount(self, folder, mode):
        done = subprocess.run(["mount", "-o", f"remount,{mode}", folder],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return done.returncode == 0

    def close(self):
        for folder in reversed(self.mounts):
            subprocess.run(["umount", "-l", folder], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        shutil.rmtree(self.path, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
