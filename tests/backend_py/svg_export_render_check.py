"""Renders the SVG export of a document holding every entity type in a headless browser: the
file must be well-formed XML, and every entity, drawn in its own colour, must show up in the
screenshot.  A second document of bulged polylines must render its arcs where the document's
bulges put them: each arc's middle point drawn, the other arcs through the same two points
(the wrong sweep or large-arc flag) not."""

import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

from PIL import Image

# A 2 x 2 PNG, all pixels #00c0c0.
PNG = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGNkOHCAgYGBiYGBgYGBAQARagGE+5GRswAAAABJRU5ErkJggg==")

ENTITIES = [
    {"type": "polyline", "points": [[5, 5], [25, 5], [25, 20]], "color": "#ff0000", "lineWidth": 1.5},
    {"type": "line", "start": [30, 5], "end": [50, 20], "color": "#00a000", "lineWidth": 1.5},
    {"type": "rect", "x": 55, "y": 5, "width": 20, "height": 15, "color": "#0000ff", "lineWidth": 1.5},
    {"type": "circle", "cx": 90, "cy": 12, "r": 8, "color": "#ff00ff", "lineWidth": 1.5,
     "dasharray": "2 1"},
    {"type": "ellipse", "cx": 15, "cy": 40, "rx": 10, "ry": 6, "color": "#ff8000", "lineWidth": 1.5},
    {"type": "image", "href": PNG, "x": 30, "y": 30, "width": 20, "height": 20},
    {"type": "text", "x": 55, "y": 40, "size": 8, "text": "寸法 <&>\nB", "color": "#804000"},
    {"type": "fillarea", "points": [[5, 55], [25, 55], [15, 75]], "fillColor": "#ffff00",
     "fillOpacity": 1, "color": "#ffff00"},
    {"type": "hatch", "points": [[30, 55], [50, 55], [50, 75], [30, 75]], "hatchSpacing": 3,
     "color": "#008080", "lineWidth": 0.8},
    {"type": "dimension", "kind": "linear", "p1": [55, 70], "p2": [85, 70], "d1": [55, 60],
     "d2": [85, 60], "tx": 70, "ty": 58, "text": "30", "textAngle": 0, "color": "#404040",
     "lineWidth": 0.8},
    {"type": "dimension", "center": [100, 60], "edge": [108, 66], "tx": 100, "ty": 75,
     "text": "R10", "color": "#8000ff", "lineWidth": 0.8},
]

COLOURS = {"#ff0000", "#00a000", "#0000ff", "#ff00ff", "#ff8000", "#00c0c0", "#804000",
           "#ffff00", "#008080", "#404040", "#8000ff"}


# Bulged polylines and the document points (mm) where their arcs' middles lie, and where the
# arcs of a wrong flag would lie instead.
ARCS = [
    # (10,20)-(50,20), bulge 0.5: middle at (30, 10); the other sweep at (30, 30)
    ({"type": "polyline", "points": [[10, 20], [50, 20]], "bulges": [0.5], "color": "#ff0000",
      "lineWidth": 1.2}, "#ff0000", [(30, 10)], [(30, 30), (30, 20)]),
    # (70,30)-(90,30), bulge -2 (radius 12.5): middle 20 below the chord; the small arc on
    # the same circle 5 above it, the mirrored large arc 20 above
    ({"type": "polyline", "points": [[70, 30], [90, 30]], "bulges": [-2], "color": "#0000ff",
      "lineWidth": 1.2}, "#0000ff", [(80, 50), (67.5, 37.5), (92.5, 37.5)], [(80, 25), (80, 10)]),
    # a closed circle of two half circles, filled: its inside and its top and bottom
    ({"type": "polyline", "points": [[20, 60], [40, 60]], "bulges": [1, 1], "closed": True,
      "color": "#00a000", "fill": "#00a000", "lineWidth": 1.2}, "#00a000",
     [(30, 50), (30, 70), (30, 60)], [(30, 48), (30, 72)]),
]


def screenshot(svg, tmp, name):
    shot = tmp / f"{name}.png"
    subprocess.run(
        ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
         f"--user-data-dir={tmp / 'profile'}", f"--screenshot={shot}", "--window-size=520,400",
         svg.as_uri()],
        check=True, timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        env={**os.environ, "HOME": str(tmp)})
    return Image.open(shot).convert("RGB")


def colour_near(image, point_mm, colour):
    """Whether pixels of the colour lie within 2 px of a document point (1 mm is 96 / 25.4 px)."""
    px, py = (round(v * 96 / 25.4) for v in point_mm)
    target = rgb(colour)
    for dx in range(-2, 3):
        for dy in range(-2, 3):
            p = image.getpixel((px + dx, py + dy))
            if sum(abs(a - b) for a, b in zip(p, target)) < 60:
                return True
    return False


def check_arcs(tool, tmp):
    doc = {"paper": {"width": 120, "height": 90}, "entities": [a[0] for a in ARCS]}
    (tmp / "arcs.json").write_text(json.dumps({"arcs": doc}), "utf-8")
    subprocess.run([tool, "svg", str(tmp / "arcs.json"), str(tmp / "out_arcs")], check=True)
    svg = tmp / "out_arcs" / "arcs.svg"
    paths = [el for el in ET.parse(svg).getroot().iter() if el.tag.endswith("}path")]
    assert len(paths) == len(ARCS), len(paths)
    assert paths[2].get("d").endswith(" Z"), paths[2].get("d")
    image = screenshot(svg, tmp, "arcs")
    wrong = []
    for _, colour, drawn, empty in ARCS:
        wrong += [(colour, p, "missing") for p in drawn if not colour_near(image, p, colour)]
        wrong += [(colour, p, "drawn") for p in empty if colour_near(image, p, colour)]
    assert not wrong, f"arcs not where the bulges put them: {wrong}"
    print("ok   svg arcs render")


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        doc = {"paper": {"width": 120, "height": 90}, "entities": ENTITIES}
        (tmp / "documents.json").write_text(json.dumps({"all": doc}, ensure_ascii=False), "utf-8")
        subprocess.run([tool, "svg", str(tmp / "documents.json"), str(tmp / "out")], check=True)
        svg = tmp / "out" / "all.svg"

        root = ET.parse(svg).getroot()
        tags = sorted({el.tag.split("}")[1] for el in root.iter()})
        expected_tags = ["circle", "clipPath", "defs", "ellipse", "image", "line", "polygon",
                         "polyline", "rect", "svg", "text", "tspan"]
        assert tags == expected_tags, tags

        pixels = list(screenshot(svg, tmp, "shot").getdata())
        missing = []
        for colour in sorted(COLOURS):
            target = rgb(colour)
            near = sum(1 for p in pixels if sum(abs(a - b) for a, b in zip(p, target)) < 40)
            if near < 10:
                missing.append((colour, near))
        assert not missing, f"colours not rendered: {missing}"
        print("ok   svg render")
        check_arcs(tool, tmp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
