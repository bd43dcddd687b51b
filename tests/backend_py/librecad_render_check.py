"""LibreCAD reads the DXF export's arcs as arcs: a plate with R8 corner fillets (ARCs between
LINEs), two obround slots and a window with R3 corners (bulged LWPOLYLINEs) and four holes
(CIRCLEs), written with ezdxf by arc_plate, is imported through the service with dxf_curves
"arcs" and exported with dxf_curves "native" and y up.  LibreCAD's console printer (`librecad dxf2pdf`, at
1:1) renders the export to PDF; the stroked paths of the PDF, placed on the drawing by their
box, must lie within 0.05 mm of ezdxf's geometry of the original, and the original within
0.05 mm of them; and the PDF must draw many more line pieces than the export holds straight
segments, as LibreCAD draws an arc it read as pieces of its own while a polyline keeps its
vertices.  The same
plate imported without dxf_curves (bulges read as straight, arcs as
chords) must miss by more than a millimetre, so the check sees a lost arc.

At 1:1 rather than fitted to the page: fitted, LibreCAD 2.2 drew one 90 degree ARC of this plate
the long way round when the file gives no paper limits, the entities the same; a placement
fault of its painter, not of the file.

Exits 77 (skipped) when LibreCAD is not installed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

import ezdxf
import numpy as np
from ezdxf import bbox as ezbbox
from ezdxf import path as ezpath

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from arc_plate import write_plate  # noqa: E402
from import_corpus_check import Service, export, import_file  # noqa: E402

TOLERANCE_MM = 0.05
LOST_ARC_MM = 1.0
TOKEN = re.compile(rb"(-?\d+(?:\.\d+)?)|([A-Za-z*]+)")


def stroked_paths(pdf):
    """The stroked paths of the PDF's content streams as point arrays (curves sampled)."""
    data = Path(pdf).read_bytes()
    out = []
    for m in re.finditer(rb"stream\r?\n(.*?)\r?\nendstream", data, re.S):
        raw = m.group(1)
        try:
            raw = zlib.decompress(raw)
        except zlib.error:
            pass
        stack, current, pending = [], None, []
        for number, op in TOKEN.findall(raw):
            if number:
                stack.append(float(number))
                continue
            op = op.decode()
            if op == "m":
                if current:
                    pending.append(current)
                current = [stack[-2:]]
            elif op == "l" and current:
                current.append(stack[-2:])
            elif op == "c" and current:
                p0 = np.array(current[-1])
                p1, p2, p3 = np.array(stack[-6:-4]), np.array(stack[-4:-2]), np.array(stack[-2:])
                for t in np.linspace(0, 1, 33)[1:]:
                    current.append(list((1 - t) ** 3 * p0 + 3 * (1 - t) ** 2 * t * p1 +
                                        3 * (1 - t) * t * t * p2 + t ** 3 * p3))
            elif op in ("S", "s"):
                if current:
                    pending.append(current)
                out += pending
                pending, current = [], None
            elif op in ("n", "f", "W", "W*"):
                pending, current = [], None
            stack = []
    return [np.array(p) for p in out if len(p) >= 2]


def true_segments(dxf):
    doc = ezdxf.readfile(dxf)
    segments = []
    for e in doc.modelspace():
        pts = np.array([(v.x, v.y) for v in ezpath.make_path(e).flattening(distance=0.0005)])
        segments += list(zip(pts[:-1], pts[1:]))
    ext = ezbbox.extents(doc.modelspace())
    return np.array(segments), (ext.extmin.x, ext.extmin.y, ext.extmax.x, ext.extmax.y)


def distances(points, segments):
    a, d = segments[:, 0], segments[:, 1] - segments[:, 0]
    l2 = np.maximum((d * d).sum(1), 1e-18)
    out = []
    for p in points:
        t = np.clip(((p - a) * d).sum(1) / l2, 0, 1)
        out.append(np.sqrt(((a + t[:, None] * d - p) ** 2).sum(1)).min())
    return np.array(out)


def rendering_offsets(original, pdf):
    """Largest distance of the rendering from the original and of the original from it (mm)."""
    truth, (x0, _, x1, y1) = true_segments(original)
    paths = stroked_paths(pdf)
    if not paths:
        raise RuntimeError(f"{pdf}: no stroked paths")
    every = np.concatenate(paths)
    (dx0, dy0), (dx1, _) = every.min(0), every.max(0)
    scale = (x1 - x0) / (dx1 - dx0)
    # The page's matrix points the PDF's y down: the top of the rendering is the drawing's.
    drawn, samples = [], []
    for p in paths:
        q = np.column_stack([x0 + (p[:, 0] - dx0) * scale, y1 - (p[:, 1] - dy0) * scale])
        samples += list(q) + list((q[:-1] + q[1:]) / 2)
        drawn += list(zip(q[:-1], q[1:]))
    off = distances(np.array(samples), truth).max()
    truth_points = np.concatenate([truth[:, 0], (truth[:, 0] + truth[:, 1]) / 2])[::5]
    miss = distances(truth_points, np.array(drawn)).max()
    return off, miss


def render(librecad, dxf, folder):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=str(folder))
    subprocess.run([librecad, "dxf2pdf", "-s", "1", "-c", "-t", str(folder), str(dxf)],
                   env=env, check=True, capture_output=True, timeout=120)
    return folder / (dxf.stem + ".pdf")


def line_pieces(pdf):
    """Line-to operators of the PDF's content streams."""
    count = 0
    for m in re.finditer(rb"stream\r?\n(.*?)\r?\nendstream", Path(pdf).read_bytes(), re.S):
        raw = m.group(1)
        try:
            raw = zlib.decompress(raw)
        except zlib.error:
            pass
        count += sum(1 for _, op in TOKEN.findall(raw) if op == b"l")
    return count


def straight_segments(dxf):
    """LINEs and the segments of polylines in a DXF file (ARCs and CIRCLEs left out)."""
    count = 0
    for e in ezdxf.readfile(dxf).modelspace():
        if e.dxftype() == "LINE":
            count += 1
        elif e.dxftype() == "LWPOLYLINE":
            count += len(e) if e.closed else len(e) - 1
    return count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run-tresk", required=True)
    args = parser.parse_args()
    librecad = shutil.which("librecad")
    if not librecad:
        print("skipped: librecad is not installed")
        return 77
    with tempfile.TemporaryDirectory(prefix="quorlin_librecad_") as tmp:
        folder = Path(tmp)
        os.makedirs(folder / "data")
        original = folder / "plate.dxf"
        write_plate(original)
        service = Service(args.run_tresk, str(folder / "data")).start()
        try:
            files = {}
            for name, fields, options in [
                ("native", [("dxf_curves", "arcs")], {"dxf_curves": "native"}),
                ("chords", [], {}),
            ]:
                status, reply = import_file(service, original, [("dxf_units", "auto")] + fields)
                if status != 200:
                    raise RuntimeError(f"import {name}: status {status}")
                files[name] = folder / f"plate_{name}.dxf"
                files[name].write_bytes(export(service, reply["document"], "dxf",
                                               dxf_y_axis="up", **options))
        finally:
            service.kill()
        failed = False
        for name, path in files.items():
            pdf = render(librecad, path, folder)
            off, miss = rendering_offsets(original, pdf)
            print(f"{name}: LibreCAD's rendering off the plate by {off:.4f} mm, the plate off "
                  f"the rendering by {miss:.4f} mm")
            if name == "native" and max(off, miss) > TOLERANCE_MM:
                print(f"FAIL the export's arcs are not drawn as the plate's arcs "
                      f"(more than {TOLERANCE_MM} mm off)")
                failed = True
            pieces, segments = line_pieces(pdf), straight_segments(path)
            print(f"{name}: {segments} straight segments in the file, {pieces} line pieces drawn")
            if name == "native" and pieces < 20 * segments:
                print("FAIL LibreCAD draws the export's arcs as the file's own segments: it reads "
                      "them as polylines")
                failed = True
            if name == "chords" and max(off, miss) < LOST_ARC_MM:
                print(f"FAIL the chords export is within {LOST_ARC_MM} mm: the check cannot see "
                      "a lost arc")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
