#!/usr/bin/python3
"""The editor's photo path over the made-up photos of bench/make_photos.py, scored per photo.

For each photo, through the service's routes as the editor calls them: automatic corners
("/api/image-trace/detect-corners"), perspective correction of the sheet to 210 x 148 mm at
8 px/mm ("/api/image-trace/correct-perspective", on the detected corners, or on the true ones
when none were found, so that the trace is still measured), then the outline trace with shape
recognition ("/api/image-trace/run").  Scored against truth.json:
  corner error   the largest distance of a detected corner from the true one, photo pixels;
                 "confident wrong" when above 5 px with confidence >= 0.5
  ink error      pixels where the traced mask and the true drawing differ, in per cent of
                 the true ink
  circles        true circles matched by a recognised circle (centre and diameter within
                 0.2 mm), of 6; worst diameter error
  rects          true rectangles matched by a recognised rectangle (centre, width and height
                 within 0.2 mm), of 5
  success        corners within 3 px, every circle and every rectangle matched
Prints a Markdown table per configuration.  A configuration is a name, the preprocess JSON of
the trace ('-' for none; the correction is asked for as the editor asks, without one), the trace settings JSON and the fit JSON ('-').

Usage: bench/photo_trace.py BUILD_DIR PHOTO_DIR [--config NAME PREPROCESS SETTINGS FIT]...
Without --config the editor's requests are run: "before" (no preprocessing, as the editor
sent for a corrected photo) and "photo" (the photo defaults it sends now), both with
recognition and the editor's fitting.
"""
from __future__ import annotations

import argparse
import base64
import io
import json
import math
import os
import secrets
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
import uuid
from pathlib import Path

import numpy as np
from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent))
import make_photos  # noqa: E402

PX_PER_MM = 8
RECOGNITION = {"shape_recognition_enabled": True, "scale_mm_per_px": 1 / PX_PER_MM}
PHOTO = {"photo": True, "auto_threshold": "otsu", "speck_area_mm2": 0.2}
# The fitting the editor asks for (frontend/js/trace/trace_panel.js, FIT_DEFAULTS).
EDITOR_FIT = {"curves": "arcs", "tolerance_px": 0.75, "keep_thin_strokes": True,
              "shared_borders": True, "join_centerlines": True}
DEFAULT_CONFIGS = [("before", None, RECOGNITION, EDITOR_FIT), ("photo", PHOTO, RECOGNITION, EDITOR_FIT)]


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
                self.get("/api/health")
                return
            except OSError:
                time.sleep(0.1)
        self.stop()
        raise SystemExit("the service did not answer /api/health")

    def get(self, path: str) -> bytes:
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}",
                                         headers={"X-Quorlin-Token": self.token})
        return urllib.request.urlopen(request, timeout=5).read()

    def post(self, path: str, file_name: str, data: bytes, fields: dict[str, str]) -> dict:
        boundary = "quorlinphoto" + uuid.uuid4().hex
        parts = [f'--{boundary}\r\nContent-Disposition: form-data; name="{k}"\r\n\r\n{v}\r\n'
                 .encode() for k, v in fields.items()]
        parts += [f'--{boundary}\r\nContent-Disposition: form-data; name="file"; '
                  f'filename="{file_name}"\r\nContent-Type: application/octet-stream\r\n\r\n'
                  .encode(), data, f"\r\n--{boundary}--\r\n".encode()]
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.port}{path}", data=b"".join(parts),
            headers={"Content-Type": f"multipart/form-data; boundary={boundary}",
                     "X-Quorlin-Token": self.token})
        try:
            with urllib.request.urlopen(request, timeout=300) as response:
                return json.loads(response.read())
        except urllib.error.HTTPError as e:
            raise SystemExit(f"{path}: {e.code} {e.read()[:300]!r}")

    def stop(self) -> None:
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()


def data_url_image(url: str) -> Image.Image:
    return Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1])))


def true_ink() -> np.ndarray:
    """The drawing at the corrected scale, ink where a pixel centre is more than half covered."""
    return make_photos.ink_mask(PX_PER_MM, 4) > 0.5


def circle_through(pts: np.ndarray):
    """Least-squares circle (cx, cy, r) through the points."""
    a = np.column_stack([pts[:, 0], pts[:, 1], np.ones(len(pts))])
    b = (pts ** 2).sum(axis=1)
    sol, *_ = np.linalg.lstsq(a, b, rcond=None)
    cx, cy = sol[0] / 2, sol[1] / 2
    return cx, cy, math.sqrt(max(0.0, sol[2] + cx * cx + cy * cy))


def entity_shapes(entities: list) -> tuple[list, list]:
    """Recognised circles (cx, cy, d) and rectangles (cx, cy, w, h) among the entities, mm.

    Circle entities are circles; a polyline is a recognised circle when it has many points all
    on one circle (to the output's 0.01 mm rounding), and a recognised rectangle when it has
    four corners at right angles (holes and rotated rectangles arrive as polylines)."""
    circles, rects = [], []
    for e in entities:
        if e.get("type") == "circle":
            circles.append((e["cx"], e["cy"], 2 * e["r"]))
            continue
        if e.get("type") == "rect":
            rects.append((e["x"] + e["width"] / 2, e["y"] + e["height"] / 2, e["width"],
                          e["height"]))
            continue
        if e.get("type") != "polyline":
            continue
        pts = np.array(e["points"], dtype=float)
        if len(pts) > 1 and np.allclose(pts[0], pts[-1]):
            pts = pts[:-1]
        if len(pts) >= 24:
            cx, cy, r = circle_through(pts)
            if np.max(np.abs(np.hypot(pts[:, 0] - cx, pts[:, 1] - cy) - r)) <= 0.02:
                circles.append((cx, cy, 2 * r))
        elif len(pts) == 4:
            v = [pts[(i + 1) % 4] - pts[i] for i in range(4)]
            side = [float(np.hypot(*d)) for d in v]
            square = all(abs(np.dot(v[i], v[(i + 1) % 4])) <= 1e-3 * side[i] * side[(i + 1) % 4]
                         for i in range(4))
            if not square:
                continue
            w, h = (side[0] + side[2]) / 2, (side[1] + side[3]) / 2
            if abs(v[0][1]) > abs(v[0][0]):
                w, h = h, w
            c = pts.mean(axis=0)
            rects.append((c[0], c[1], w, h))
    return circles, rects


def score(truth: dict, circles: list, rects: list) -> dict:
    tol = 0.2
    matched_c, worst_d = 0, 0.0
    for c in truth["circles"]:
        best = min(circles, key=lambda f: math.hypot(f[0] - c["cx"], f[1] - c["cy"]) +
                   abs(f[2] - c["d"]), default=None)
        if best and math.hypot(best[0] - c["cx"], best[1] - c["cy"]) <= tol:
            worst_d = max(worst_d, abs(best[2] - c["d"]))
            matched_c += abs(best[2] - c["d"]) <= tol
    matched_r = 0
    for r in truth["rects"]:
        best = min(rects, key=lambda f: math.hypot(f[0] - r["cx"], f[1] - r["cy"]) +
                   abs(f[2] - r["w"]) + abs(f[3] - r["h"]), default=None)
        if best and math.hypot(best[0] - r["cx"], best[1] - r["cy"]) <= tol and \
                abs(best[2] - r["w"]) <= tol and abs(best[3] - r["h"]) <= tol:
            matched_r += 1
    return {"circles": matched_c, "worst_d": worst_d, "rects": matched_r}


def run(service: Service, photo_dir: Path, truth: dict, preprocess, settings, fit,
        ink: np.ndarray) -> list[dict]:
    rows = []
    for p in truth["photos"]:
        data = (photo_dir / p["file"]).read_bytes()
        found = service.post("/api/image-trace/detect-corners", p["file"], data, {})
        true_corners = np.array(p["corners"])
        corner_err = None
        confidence = found.get("confidence")
        corners = true_corners.tolist()
        if found.get("ok"):
            corner_err = float(np.max(np.hypot(*(np.array(found["corners"]) - true_corners).T)))
            corners = found["corners"]
        fields = {"params": json.dumps({"corners": corners, "real_width_mm": 210,
                                        "real_height_mm": 148, "px_per_mm": PX_PER_MM})}
        corrected = service.post("/api/image-trace/correct-perspective", p["file"], data, fields)
        png = base64.b64decode(corrected["corrected_image"].split(",", 1)[1])
        trace_fields = {"settings": json.dumps(settings)}
        if preprocess:
            trace_fields["preprocess"] = json.dumps(preprocess)
        if fit:
            trace_fields["fit"] = json.dumps(fit)
        reply = service.post("/api/image-trace/run", "corrected.png", png, trace_fields)
        mask = np.asarray(data_url_image(reply["binarized_preview"]).convert("L")) < 128
        wrong = np.count_nonzero(mask != ink) if mask.shape == ink.shape else ink.size
        circles, rects = entity_shapes(reply["entities"])
        s = score(truth, circles, rects)
        ok_corners = corner_err is not None and corner_err <= 3
        rows.append({
            "photo": p["file"], "variant": p["variant"], "corner_err": corner_err,
            "confidence": confidence,
            "confident_wrong": corner_err is not None and corner_err > 5 and
            (confidence or 0) >= 0.5,
            "ink_err_pct": 100.0 * wrong / np.count_nonzero(ink),
            "paths": reply.get("metrics", {}).get("path_count") if reply.get("metrics") else None,
            "threshold": (reply.get("preprocess") or {}).get("threshold"),
            "specks": (reply.get("preprocess") or {}).get("specks_removed"),
            **s,
            "success": ok_corners and s["circles"] == 6 and s["rects"] == 5})
    return rows


def table(name: str, preprocess, fit, rows: list[dict]) -> str:
    out = [f"**{name}** (preprocess `{json.dumps(preprocess) if preprocess else 'none'}`, "
           f"fit `{json.dumps(fit) if fit else 'none'}`)", "",
           "| photo | corner error px | confidence | ink error % | threshold | specks removed "
           "| circles /6 | worst Ø error mm | rects /5 | success |",
           "|---|---|---|---|---|---|---|---|---|---|"]
    for r in rows:
        err = "none found" if r["corner_err"] is None else f"{r['corner_err']:.2f}"
        if r["confident_wrong"]:
            err += " (confident wrong)"
        conf = "–" if r["confidence"] is None else f"{r['confidence']:.2f}"
        out.append(f"| {r['photo']} | {err} | {conf} | {r['ink_err_pct']:.1f} | "
                   f"{r['threshold'] if r['threshold'] is not None else 128} | "
                   f"{r['specks'] if r['specks'] is not None else '–'} | {r['circles']} | "
                   f"{r['worst_d']:.3f} | {r['rects']} | {'yes' if r['success'] else 'no'} |")
    n = len(rows)
    out += ["", f"success {sum(r['success'] for r in rows)}/{n}, corners within 3 px "
            f"{sum(r['corner_err'] is not None and r['corner_err'] <= 3 for r in rows)}/{n}, "
            f"confident wrong corners {sum(r['confident_wrong'] for r in rows)}, all circles "
            f"{sum(r['circles'] == 6 for r in rows)}/{n}, all rectangles "
            f"{sum(r['rects'] == 5 for r in rows)}/{n}", ""]
    return "\n".join(out)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("photo_dir", type=Path)
    parser.add_argument("--config", nargs=4, action="append",
                        metavar=("NAME", "PREPROCESS", "SETTINGS", "FIT"))
    parser.add_argument("--json", type=Path, help="write the rows as JSON too")
    args = parser.parse_args()
    configs = DEFAULT_CONFIGS if not args.config else [
        (n, None if p == "-" else json.loads(p), json.loads(s), None if f == "-" else json.loads(f))
        for n, p, s, f in args.config]
    truth = json.loads((args.photo_dir / "truth.json").read_text())
    ink = true_ink()
    all_rows = {}
    with tempfile.TemporaryDirectory() as data_dir:
        service = Service(args.build_dir / "run_tresk" / "run_tresk", Path(data_dir))
        try:
            for name, preprocess, settings, fit in configs:
                rows = run(service, args.photo_dir, truth, preprocess, settings, fit, ink)
                all_rows[name] = rows
                print(table(name, preprocess, fit, rows), flush=True)
        finally:
            service.stop()
    if args.json:
        args.json.write_text(json.dumps(all_rows, indent=1))


if __name__ == "__main__":
    main()
