"""Figures of the SVG import over the SVG files the system ships (every .svg under
/usr/share), for two builds of the service, "before" and "after":

- invisible: files holding shapes that draw nothing (opacity 0 on them or a group around them,
  visibility hidden or collapse, no stroke and no fill, stroke or fill of opacity 0 where the
  other paint draws nothing), found here from the attributes and style attributes alone.  A
  file imports invisible elements when its exact import has more entities than the import of
  the same file with those shapes deleted.
- packed arc flags ("a1 1 0 01 10 10"): files whose path data packs them, and how many of
  them the default import brings in empty.
- outline agreement with rsvg's rendering, on an even sample and on every file with a clip
  path or markers: the original rendered by rsvg-convert, the exact import's outlines drawn
  here; the boundary F-score of the two within one pixel (96 pixels on the longer side).

  /usr/bin/python3 bench/svg_import_corpus.py --before OLD/run_tresk --after NEW/run_tresk
"""

import argparse
import io
import json
import math
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

import numpy as np
from PIL import Image, ImageChops, ImageDraw, ImageFilter

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "reliability"))
from harness import Service  # noqa: E402

SHAPES = {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon", "text"}
NOT_DRAWN = {"defs", "clipPath", "marker", "mask", "pattern", "symbol", "metadata", "title",
             "desc", "style", "linearGradient", "radialGradient", "filter"}
INHERITED = {"visibility", "stroke", "fill", "stroke-opacity", "fill-opacity"}
NUMBER = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"
PACKED = re.compile(r"[aA][\s,]*(?:" + NUMBER + r"[\s,]*){3}(?:[01][01]|[01][\s,]*[01][-+.\d])")
RASTER = 96


def local(tag):
    return tag.rsplit("}", 1)[-1].rsplit(":", 1)[-1]


def style_of(element):
    own = {}
    for name in ("opacity", "visibility", "stroke", "fill", "stroke-opacity", "fill-opacity",
                 "display"):
        if element.get(name) is not None:
            own[name] = element.get(name).strip()
    for part in (element.get("style") or "").split(";"):
        if ":" in part:
            key, value = part.split(":", 1)
            own[key.strip()] = value.strip()
    return own


def number(text, default=1.0):
    try:
        return float(text[:-1]) / 100 if text.endswith("%") else float(text)
    except (ValueError, AttributeError):
        return default


def draws_nothing(props):
    if props.get("visibility") in ("hidden", "collapse"):
        return True
    stroke = props.get("stroke", "#000") != "none" and number(props.get("stroke-opacity")) > 0
    fill = props.get("fill", "#000") != "none" and number(props.get("fill-opacity")) > 0
    return not stroke and not fill


def invisible_shapes(root):
    """(parent, element) of every drawn shape or group that draws nothing."""
    found = []

    def walk(element, inherited):
        for child in list(element):
            name = local(child.tag)
            if name in NOT_DRAWN:
                continue
            own = style_of(child)
            if own.get("display") == "none":
                continue
            props = {k: v for k, v in inherited.items()}
            props.update({k: v for k, v in own.items() if k in INHERITED and v != "inherit"})
            if number(own.get("opacity")) <= 0:
                found.append((element, child))
                continue
            if name in SHAPES and draws_nothing(props):
                found.append((element, child))
                continue
            walk(child, props)

    walk(root, {})
    return found


def import_svg(service, name, data, fields):
    form = [("file", name, data)] + [(k, None, v.encode()) for k, v in fields]
    status, body = service.post_form("/api/import-file", form)
    if status != 200:
        return None
    return json.loads(body)


def outline_mask(document):
    paper = document["paper"]
    width, height = float(paper["width"]), float(paper["height"])
    scale = RASTER / max(width, height)
    size = (max(1, round(width * scale)), max(1, round(height * scale)))
    image = Image.new("L", size, 0)
    draw = ImageDraw.Draw(image)
    at = lambda x, y: (x * scale, y * scale)  # noqa: E731
    for e in document["entities"]:
        kind = e.get("type")
        if kind in ("polyline", "line"):
            points = [at(p[0], p[1]) for p in e["points"]]
            if len(points) >= 2:
                draw.line(points, fill=255, width=1)
        elif kind == "rect":
            draw.rectangle([at(e["x"], e["y"]), at(e["x"] + e["width"], e["y"] + e["height"])],
                           outline=255)
        elif kind in ("circle", "ellipse"):
            rx = e.get("rx", e.get("r", 0))
            ry = e.get("ry", e.get("r", 0))
            draw.ellipse([at(e["cx"] - rx, e["cy"] - ry), at(e["cx"] + rx, e["cy"] + ry)],
                         outline=255)
    return image


def rendered_edges(path, size):
    try:
        png = subprocess.run(["rsvg-convert", "-w", str(size[0]), "-h", str(size[1]), str(path)],
                             check=True, capture_output=True, timeout=30).stdout
    except (subprocess.SubprocessError, OSError):
        return None
    alpha = Image.open(io.BytesIO(png)).convert("RGBA").getchannel("A")
    if alpha.size != size:
        return None
    mask = alpha.point(lambda v: 255 if v >= 128 else 0)
    return ImageChops.subtract(mask, mask.filter(ImageFilter.MinFilter(3)))


def f_score(a, b):
    """Boundary F-score of two edge images, each pixel matched within one pixel."""
    pa, pb = np.array(a) > 0, np.array(b) > 0
    if not pa.any() and not pb.any():
        return 1.0
    if not pa.any() or not pb.any():
        return 0.0
    near_a = np.array(a.filter(ImageFilter.MaxFilter(3))) > 0
    near_b = np.array(b.filter(ImageFilter.MaxFilter(3))) > 0
    precision = (pb & near_a).sum() / pb.sum()
    recall = (pa & near_b).sum() / pa.sum()
    return 0.0 if precision + recall == 0 else 2 * precision * recall / (precision + recall)


def svg_files():
    seen, files = set(), []
    for path in sorted(Path("/usr/share").rglob("*.svg")):
        try:
            real = path.resolve()
            if real in seen or not real.is_file() or real.stat().st_size > 2_000_000:
                continue
        except OSError:
            continue
        seen.add(real)
        files.append(path)
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("--sample", type=int, default=300)
    args = parser.parse_args()

    files = []
    for path in svg_files():
        data = path.read_bytes()
        try:
            root = ET.fromstring(data)
        except ET.ParseError:
            continue
        text = data.decode("utf-8", "replace")
        hidden = invisible_shapes(root)
        stripped = None
        if hidden:
            for parent, child in hidden:
                parent.remove(child)
            stripped = ET.tostring(root)
        files.append({"path": path, "data": data, "stripped": stripped,
                      "packed": bool(PACKED.search(text)),
                      "special": "clip-path" in text or "marker-" in text or "marker:" in text})
    step = max(1, len(files) // args.sample)
    sample = set(range(0, len(files), step))

    figures = {}
    with tempfile.TemporaryDirectory(prefix="quorlin_svg_corpus_") as folder:
        for label, binary in (("before", args.before), ("after", args.after)):
            service = Service(binary, str(Path(folder) / label)).start()
            exact = [("svg_geometry", "exact")]
            imports_invisible = packed_empty = 0
            scores, special_scores = [], []
            try:
                for index, f in enumerate(files):
                    name = f["path"].name
                    reply = import_svg(service, name, f["data"], exact)
                    if f["stripped"] is not None and reply is not None:
                        bare = import_svg(service, name, f["stripped"], exact)
                        if bare is not None and len(reply["document"]["entities"]) != len(
                                bare["document"]["entities"]):
                            imports_invisible += 1
                    if f["packed"]:
                        plain = import_svg(service, name, f["data"], [])
                        if plain is not None and not plain["document"]["entities"]:
                            packed_empty += 1
                    if reply is not None and (index in sample or f["special"]):
                        drawn = outline_mask(reply["document"])
                        edges = rendered_edges(f["path"], drawn.size)
                        if edges is not None:
                            score = f_score(edges, drawn)
                            (scores if index in sample else []).append(score)
                            if f["special"]:
                                special_scores.append(score)
            finally:
                service.kill()
            figures[label] = {
                "imports_invisible": imports_invisible,
                "packed_empty": packed_empty,
                "sample_f": sum(scores) / max(1, len(scores)),
                "sample_n": len(scores),
                "special_f": sum(special_scores) / max(1, len(special_scores)),
                "special_n": len(special_scores),
            }

    with_invisible = sum(1 for f in files if f["stripped"] is not None)
    packed = sum(1 for f in files if f["packed"])
    print(f"files read: {len(files)}; with invisible shapes: {with_invisible}; "
          f"with packed arc flags: {packed}")
    for label in ("before", "after"):
        g = figures[label]
        print(f"{label}: exact import keeps invisible shapes in {g['imports_invisible']} files; "
              f"default import empty for {g['packed_empty']} of {packed} packed-flag files; "
              f"outline agreement {g['sample_f']:.3f} (sample of {g['sample_n']}), "
              f"{g['special_f']:.3f} (clip paths or markers, {g['special_n']} files)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
