"""Reads the SVG export's laser profile back with independent programs: the XML structure
with xml.etree (one Inkscape layer group per layer that draws, no clip path or paint
reference, closed outlines ended by Z, hatch lines inside their outline), Inkscape's own
query of the layer groups' bounding boxes, and rsvg's rendering, which must match that of the
standard export whose hatch is trimmed by a clip path."""

import json
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

from PIL import Image

SVG_NS = "{http://www.w3.org/2000/svg}"
INKSCAPE_NS = "{http://www.inkscape.org/namespaces/inkscape}"
PX_PER_MM = 96 / 25.4

HATCH = [[60, 20], [120, 20], [120, 80], [60, 80]]
TRIANGLE = [[10, 10], [40, 10], [25, 40]]
DOCUMENT = {
    "paper": {"width": 200, "height": 120},
    "layers": [
        {"id": "cut", "name": "外形線"},
        {"id": "empty", "name": "Empty"},
        {"id": "engrave", "name": "Engrave & mark"},
    ],
    "entities": [
        {"type": "polyline", "layer": "cut", "points": TRIANGLE, "closed": True,
         "color": "#ff0000", "lineWidth": 0.5},
        {"type": "circle", "layer": "cut", "cx": 25, "cy": 80, "r": 10, "color": "#ff0000",
         "lineWidth": 0.5},
        {"type": "hatch", "layer": "engrave", "points": HATCH, "hatchAngle": 45,
         "hatchSpacing": 2, "color": "#0000ff", "lineWidth": 0.4},
        {"type": "rect", "layer": "engrave", "x": 150, "y": 20, "width": 30, "height": 20,
         "color": "url(#gradient) #008000", "lineWidth": 0.5},
    ],
}


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def export(tool, folder, laser):
    documents = folder / "documents.json"
    documents.write_text(json.dumps({"drawing": DOCUMENT}), encoding="utf-8")
    out = folder / ("laser" if laser else "standard")
    args = [tool, "svg", str(documents), str(out)] + (["--laser"] if laser else [])
    subprocess.run(args, check=True)
    return out / "drawing.svg"


def inside(point, polygon, slack):
    xs = [p[0] for p in polygon]
    ys = [p[1] for p in polygon]
    return (min(xs) - slack <= point[0] <= max(xs) + slack and
            min(ys) - slack <= point[1] <= max(ys) + slack)


def check_structure(path):
    text = path.read_text(encoding="utf-8")
    if "clip" in text or "url(" in text:
        fail("the laser profile refers to a clip path or paint server")
    root = ET.fromstring(text)
    groups = [g for g in root if g.tag == SVG_NS + "g"]
    layers = [(g.get("id"), g.get(INKSCAPE_NS + "label"), g.get(INKSCAPE_NS + "groupmode"))
              for g in groups]
    expected = [("cut", "外形線", "layer"), ("engrave", "Engrave & mark", "layer")]
    if layers != expected:
        fail(f"layer groups {layers}, expected {expected}")
    if any(child.tag != SVG_NS + "g" for child in root):
        fail("an element outside the layer groups")
    cut, engrave = groups
    paths = [e for e in cut if e.tag == SVG_NS + "path"]
    if len(paths) != 1 or not paths[0].get("d").rstrip().endswith("Z"):
        fail(f"the closed triangle is not a path ended by Z: {[e.attrib for e in cut]}")
    lines = [e for e in engrave if e.tag == SVG_NS + "line"]
    length = 0.0
    for line in lines:
        a = (float(line.get("x1")), float(line.get("y1")))
        b = (float(line.get("x2")), float(line.get("y2")))
        if not (inside(a, HATCH, 1e-6) and inside(b, HATCH, 1e-6)):
            fail(f"hatch line {a} {b} leaves its 60 x 60 mm outline")
        length += ((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) ** 0.5
    # Lines 2 mm apart over a 60 x 60 mm square: 3600 / 2 mm of line, within one spacing.
    if abs(length - 1800) > 60 * 2 ** 0.5:
        fail(f"the hatch lines are {length:.1f} mm long, expected about 1800")
    rects = [e for e in engrave if e.tag == SVG_NS + "rect"]
    if len(rects) != 1 or rects[0].get("stroke") != "#008000":
        fail("the gradient-painted rectangle does not draw its fallback colour")
    print(f"structure: 2 layer groups, {len(lines)} hatch lines, {length:.1f} mm inside the outline")


def check_inkscape(path):
    out = subprocess.run(["inkscape", "--query-all", str(path)], check=True,
                         capture_output=True, text=True).stdout
    boxes = {}
    for row in out.splitlines():
        parts = row.split(",")
        if len(parts) == 5:
            boxes[parts[0]] = [float(v) / PX_PER_MM for v in parts[1:]]
    if "engrave" not in boxes or "cut" not in boxes or "empty" in boxes:
        fail(f"Inkscape sees the layers {sorted(boxes)}")
    x, y, w, h = boxes["engrave"]
    # The hatch outline and the rectangle, widened by half their stroke.
    expected = (60 - 0.25, 20 - 0.25, 180 + 0.25, 80 + 0.2)
    got = (x, y, x + w, y + h)
    if any(abs(g - e) > 0.3 for g, e in zip(got, expected)):
        fail(f"Inkscape's box of the engrave layer is {got}, expected about {expected}")
    print(f"inkscape: engrave layer box {tuple(round(v, 2) for v in got)} mm")


def rendered(path, folder):
    png = folder / (path.parent.name + ".png")
    subprocess.run(["rsvg-convert", "--dpi-x", "254", "--dpi-y", "254", "-b", "white", "-o",
                    str(png), str(path)], check=True)
    image = Image.open(png).convert("L")
    return image, {i for i, v in enumerate(image.getdata()) if v < 200}


def check_render(standard, laser, folder):
    a_image, a = rendered(standard, folder)
    b_image, b = rendered(laser, folder)
    if a_image.size != b_image.size:
        fail(f"renderings differ in size: {a_image.size} {b_image.size}")
    iou = len(a & b) / len(a | b)
    if iou < 0.97:
        fail(f"the laser profile renders differently from the clipped export: IoU {iou:.3f}")
    print(f"rsvg: laser and standard renderings agree, IoU {iou:.4f} over {len(a | b)} pixels")


def main():
    if len(sys.argv) != 2:
        print("usage: svg_laser_profile_check.py EXPORT_SAMPLES")
        return 2
    with tempfile.TemporaryDirectory() as tmp:
        folder = Path(tmp)
        standard = export(sys.argv[1], folder, laser=False)
        laser = export(sys.argv[1], folder, laser=True)
        check_structure(laser)
        check_inkscape(laser)
        check_render(standard, laser, folder)
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
