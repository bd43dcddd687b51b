#!/usr/bin/env python3
"""Compares the "/api/image-trace/run" replies of two service builds byte for byte.

Each build runs headless on a free loopback port with its own temporary data folder; every
image is traced in the outline, colour (with the mask preview) and centerline modes and with
shape recognition, and the replies must match byte for byte once the two members that change
from run to run (metrics.image_name, the temporary file's name, and
metrics.generation_time_seconds) are masked.  For checking that a change of the reply's
writing leaves its text as it was.

Usage: bench/trace_reply_compare.py OLD_RUN_TRESK NEW_RUN_TRESK IMAGE...
"""
from __future__ import annotations

import re
import sys
import tempfile
import uuid
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from trace_route_bench import Service  # noqa: E402

MODES = {
    "outline": ("{}", False),
    "outline_shapes": ('{"shape_recognition_enabled": true}', False),
    "colour": ('{"color_mode_enabled": true, "color_count": 4}', True),
    "centerline": ('{"trace_mode": "centerline"}', True),
}

VARYING = [re.compile(rb'"image_name":"(?:[^"\\]|\\.)*"'),
           re.compile(rb'"generation_time_seconds":[-0-9.eE+]+')]


def masked(reply: bytes) -> bytes:
    for pattern in VARYING:
        reply = pattern.sub(lambda m: m.group(0).split(b":", 1)[0] + b":MASKED", reply)
    return reply


def body(image: Path, settings: str, mask_preview: bool) -> tuple[bytes, str]:
    boundary = "quorlincompare" + uuid.uuid4().hex
    parts = [f'--{boundary}\r\nContent-Disposition: form-data; name="settings"\r\n\r\n'
             f"{settings}\r\n".encode()]
    if mask_preview:
        parts.append(f'--{boundary}\r\nContent-Disposition: form-data; name="mask_preview"'
                     "\r\n\r\ntrue\r\n".encode())
    parts += [f'--{boundary}\r\nContent-Disposition: form-data; name="file"; '
              f'filename="{image.name}"\r\nContent-Type: application/octet-stream\r\n\r\n'.encode(),
              image.read_bytes(), f"\r\n--{boundary}--\r\n".encode()]
    return b"".join(parts), boundary


def main() -> int:
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    old_bin, new_bin = Path(sys.argv[1]), Path(sys.argv[2])
    images = [Path(p) for p in sys.argv[3:]]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="quorlin_reply_compare_") as tmp:
        old = Service(old_bin, Path(tmp) / "old")
        new = Service(new_bin, Path(tmp) / "new")
        try:
            for image in images:
                for mode, (settings, mask_preview) in MODES.items():
                    data, boundary = body(image, settings, mask_preview)
                    _, _, a = old.trace(data, boundary)
                    _, _, b = new.trace(data, boundary)
                    same = masked(a) == masked(b)
                    failures += not same
                    print(f"{'same' if same else 'DIFFERENT'}  {image.name:28} {mode:15} "
                          f"{len(a)} / {len(b)} bytes")
        finally:
            old.stop()
            new.stop()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
