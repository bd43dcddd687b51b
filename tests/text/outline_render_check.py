"""Outlines from `tresk text` must cover what a browser draws for the same text in the same
font, as the SVG export writes it (<text x y font-size font-family> with one tspan a line):
both rendered in Chromium at 10 px/mm, the dark pixels' intersection over union at least 0.9.
The outlines are filled with the even-odd rule, so holes stay open."""

import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path
from xml.sax.saxutils import escape

from PIL import Image

PX_PER_MM = 10
# (text, font, size in mm); sizes small enough that the text fits the page below.
CASES = [
    ("Quorlin 木製コースター", "DejaVu Sans", 8),
    ("AVATAR office fi", "DejaVu Serif", 8),
    ("Wave & 1234\ngoods", "DejaVu Sans", 7),
    ("日本語の文章、カナ", "IPAGothic", 8),
]
WIDTH_MM, HEIGHT_MM = 110, 30


def svg_page(body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH_MM * PX_PER_MM}px" '
            f'height="{HEIGHT_MM * PX_PER_MM}px" viewBox="0 0 {WIDTH_MM} {HEIGHT_MM}">'
            f'<rect width="100%" height="100%" fill="#fff"/>{body}</svg>')


def text_svg(text, font, size):
    """The export's form of a text entity at (0, size)."""
    spans = "".join(f'<tspan x="0" dy="{"0" if i == 0 else "1.2em"}">{escape(line)}</tspan>'
                    for i, line in enumerate(text.split("\n")))
    return svg_page(f'<text x="0" y="{size}" font-size="{size}" font-family="{escape(font)}" '
                    f'fill="#000000">{spans}</text>')


def outline_svg(exported):
    """Every path and polyline of the exported outlines as one even-odd filled path."""
    data = re.findall(r'<path d="([^"]+)"', exported)
    for points in re.findall(r'<polyline points="([^"]+)"', exported):
        data.append("M" + " L".join(points.split()) + " Z")
    return svg_page(f'<path d="{" ".join(data)}" fill="#000000" fill-rule="evenodd" stroke="none"/>')


def render(svg_text, tmp, name):
    page, shot = tmp / f"{name}.svg", tmp / f"{name}.png"
    page.write_text(svg_text, encoding="utf-8")
    subprocess.run(
        ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
         f"--user-data-dir={tmp / 'profile'}", f"--screenshot={shot}",
         f"--window-size={WIDTH_MM * PX_PER_MM},{HEIGHT_MM * PX_PER_MM}", page.as_uri()],
        check=True, timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        env={**os.environ, "HOME": str(tmp)})
    image = Image.open(shot).convert("L")
    return {(x, y) for y in range(image.height) for x in range(image.width)
            if image.getpixel((x, y)) < 128}


def main():
    tresk = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp_name:
        tmp = Path(tmp_name)
        for i, (text, font, size) in enumerate(CASES):
            out = tmp / f"outlines{i}.svg"
            subprocess.run([tresk, "text", text, "--font", font, "--size", str(size), "-o", str(out)],
                           check=True, timeout=60, stdout=subprocess.DEVNULL)
            ours = render(outline_svg(out.read_text(encoding="utf-8")), tmp, f"ours{i}")
            browser = render(text_svg(text, font, size), tmp, f"browser{i}")
            union = len(ours | browser)
            iou = len(ours & browser) / union if union else 0.0
            print(f"{text!r} in {font} at {size} mm: IoU {iou:.3f} ({len(ours)} / {len(browser)} px)")
            if iou < 0.9 or not browser:
                failures.append(f"{text!r}: IoU {iou:.3f}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
