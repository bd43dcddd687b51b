"""Decodes a small corpus of image files written by other programs (Pillow, ImageMagick) with
our decoder and with Pillow: every file Pillow reads must give the same grey pixels (straight
colours, alpha ignored), and every file Pillow finds truncated must fail."""

import json
import subprocess
import sys
from pathlib import Path

from PIL import Image, ImageFile

ImageFile.LOAD_TRUNCATED_IMAGES = False
CORPUS = Path(__file__).resolve().parent / "corpus"


def luma(r, g, b):
    # The decoder's rounding: round(0.299 R + 0.587 G + 0.114 B), halves up.
    return (299 * r + 587 * g + 114 * b + 500) // 1000


def pillow_grey(path):
    """The grey pixels Pillow reads, or None when Pillow refuses the file."""
    try:
        with Image.open(path) as image:
            image.load()
            mode = image.mode
            if mode in ("L", "LA"):
                return image.size, [p if mode == "L" else p[0] for p in image.getdata()]
            rgb = [p[:3] for p in image.convert("RGBA").getdata()]
            return image.size, [luma(*p) for p in rgb]
    except (OSError, ValueError, SyntaxError):
        return None


def main():
    files = sorted(p for p in CORPUS.iterdir() if p.is_file())
    out = subprocess.run([sys.argv[1], *map(str, files)], capture_output=True, text=True, check=True)
    ours = {Path(line["file"]).name: line for line in map(json.loads, out.stdout.splitlines())}
    faults = []
    for path in files:
        mine = ours[path.name]
        theirs = pillow_grey(path)
        if theirs is None:
            if "error" not in mine:
                faults.append(f"{path.name}: Pillow refuses it, our decoder read it")
            continue
        if "error" in mine:
            faults.append(f"{path.name}: {mine['error']}")
            continue
        (width, height), grey = theirs
        if (mine["width"], mine["height"]) != (width, height):
            faults.append(f"{path.name}: size {mine['width']}x{mine['height']}, Pillow {width}x{height}")
            continue
        # JPEG decoders may differ by a level or two in the inverse transform and upsampling.
        tolerance = 3 if path.suffix == ".jpg" else 0
        worst = max(abs(a - b) for a, b in zip(mine["grey"], grey))
        if worst > tolerance:
            at = next(i for i, (a, b) in enumerate(zip(mine["grey"], grey)) if abs(a - b) == worst)
            faults.append(f"{path.name}: pixel {at % width},{at // width} is {mine['grey'][at]}, Pillow {grey[at]}")
    for fault in faults:
        print(fault)
    print(f"image_corpus_check: {len(files)} files, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
