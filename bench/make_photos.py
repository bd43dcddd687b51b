#!/usr/bin/python3
"""Photographs of a printed drawing, made up: the known test sheet warped onto a desk.

The sheet (210 x 148 mm) carries discs of 10, 20 and 30 mm, a ring, a 30 mm filled square,
a plate with a hole, a bar and a frame.  Every photo puts it on a desk under a random
perspective with uneven light (a gradient and vignetting), camera blur, sensor noise and
JPEG grain; some add a hard shadow band, a light table (the sheet lit from behind) or a
faded, low-contrast print.  Everything is seeded, so the same command writes the same files.

Beside the photos, truth.json holds for each one its file, its variant, the sheet's true
corners (TL, TR, BR, BL in continuous pixel coordinates: pixel centres at i + 0.5) and,
once for the set, the sheet size and the features in millimetres from the sheet's top left.

Usage: bench/make_photos.py OUT_DIR [--count N] [--seed S]
"""
from __future__ import annotations

import argparse
import json
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw

SHEET_MM = (210.0, 148.0)
# Circles: centre and diameter; holes are drawn in paper colour after the ink.
CIRCLES = [
    {"name": "disc10", "cx": 25.0, "cy": 28.0, "d": 10.0, "hole": False},
    {"name": "disc20", "cx": 52.0, "cy": 30.0, "d": 20.0, "hole": False},
    {"name": "disc30", "cx": 92.0, "cy": 34.0, "d": 30.0, "hole": False},
    {"name": "ring_outer", "cx": 140.0, "cy": 36.0, "d": 40.0, "hole": False},
    {"name": "ring_inner", "cx": 140.0, "cy": 36.0, "d": 24.0, "hole": True},
    {"name": "plate_hole", "cx": 40.0, "cy": 85.0, "d": 12.0, "hole": True},
]
# Rectangles: centre, width, height.
RECTS = [
    {"name": "square30", "cx": 183.0, "cy": 34.0, "w": 30.0, "h": 30.0, "hole": False},
    {"name": "plate", "cx": 40.0, "cy": 85.0, "w": 50.0, "h": 30.0, "hole": False},
    {"name": "bar", "cx": 110.0, "cy": 85.0, "w": 60.0, "h": 8.0, "hole": False},
    {"name": "frame_outer", "cx": 175.0, "cy": 85.0, "w": 40.0, "h": 30.0, "hole": False},
    {"name": "frame_inner", "cx": 175.0, "cy": 85.0, "w": 30.0, "h": 20.0, "hole": True},
]
# Outer shapes first, then the holes cut into them.
DRAW_ORDER = [("rect", "plate"), ("circle", "plate_hole"), ("rect", "frame_outer"),
              ("rect", "frame_inner"), ("rect", "square30"), ("rect", "bar"),
              ("circle", "disc10"), ("circle", "disc20"), ("circle", "disc30"),
              ("circle", "ring_outer"), ("circle", "ring_inner")]

CAMERA = (2000, 1500)
RENDER_PX_PER_MM = 10
SUPERSAMPLE = 4

# The variant of each photo, in order; a count beyond the list repeats it.
VARIANTS = ["plain", "plain", "plain", "plain", "plain", "plain", "vignette", "vignette",
            "shadow", "shadow", "shadow", "light_table", "light_table", "low_contrast",
            "low_contrast", "low_contrast"]


def ink_mask(px_per_mm: float, supersample: int) -> np.ndarray:
    """The drawing as ink coverage 0-1 at px_per_mm (antialiased by supersampling)."""
    s = px_per_mm * supersample
    w, h = int(round(SHEET_MM[0] * s)), int(round(SHEET_MM[1] * s))
    image = Image.new("L", (w, h), 0)
    draw = ImageDraw.Draw(image)
    circles = {c["name"]: c for c in CIRCLES}
    rects = {r["name"]: r for r in RECTS}
    for kind, name in DRAW_ORDER:
        f = circles[name] if kind == "circle" else rects[name]
        value = 0 if f["hole"] else 255
        if kind == "circle":
            r = f["d"] / 2
            box = [(f["cx"] - r) * s, (f["cy"] - r) * s, (f["cx"] + r) * s - 1, (f["cy"] + r) * s - 1]
            draw.ellipse(box, fill=value)
        else:
            box = [(f["cx"] - f["w"] / 2) * s, (f["cy"] - f["h"] / 2) * s,
                   (f["cx"] + f["w"] / 2) * s - 1, (f["cy"] + f["h"] / 2) * s - 1]
            draw.rectangle(box, fill=value)
    small = image.resize((w // supersample, h // supersample), Image.BOX)
    return np.asarray(small, dtype=np.float32) / 255.0


def homography(src: np.ndarray, dst: np.ndarray) -> np.ndarray:
    """3 x 3 matrix taking each src point to its dst point."""
    rows, rhs = [], []
    for (x, y), (u, v) in zip(src, dst):
        rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        rows.append([0, 0, 0, x, y, 1, -v * x, -v * y])
        rhs += [u, v]
    h = np.linalg.solve(np.array(rows, dtype=np.float64), np.array(rhs, dtype=np.float64))
    return np.append(h, 1.0).reshape(3, 3)


def bilinear(plane: np.ndarray, u: np.ndarray, v: np.ndarray) -> np.ndarray:
    """plane sampled at continuous (u, v) (pixel centres at i + 0.5); outside counts as 0."""
    h, w = plane.shape
    fx, fy = u - 0.5, v - 0.5
    x0, y0 = np.floor(fx).astype(np.int64), np.floor(fy).astype(np.int64)
    wx, wy = fx - x0, fy - y0
    out = np.zeros(u.shape, dtype=np.float32)
    for dx, dy, weight in ((0, 0, (1 - wx) * (1 - wy)), (1, 0, wx * (1 - wy)),
                           (0, 1, (1 - wx) * wy), (1, 1, wx * wy)):
        xi, yi = x0 + dx, y0 + dy
        inside = (xi >= 0) & (xi < w) & (yi >= 0) & (yi < h)
        vals = np.zeros(u.shape, dtype=np.float32)
        vals[inside] = plane[yi[inside], xi[inside]]
        out += vals * weight
    return out


def gaussian_blur(plane: np.ndarray, sigma: float) -> np.ndarray:
    if sigma <= 0:
        return plane
    r = int(np.ceil(3 * sigma))
    k = np.exp(-0.5 * (np.arange(-r, r + 1) / sigma) ** 2)
    k /= k.sum()
    padded = np.pad(plane, ((0, 0), (r, r)), mode="edge")
    rows = sum(k[i] * padded[:, i:i + plane.shape[1]] for i in range(2 * r + 1))
    padded = np.pad(rows, ((r, r), (0, 0)), mode="edge")
    return sum(k[i] * padded[i:i + plane.shape[0], :] for i in range(2 * r + 1))


def smooth_noise(rng: np.random.Generator, shape: tuple[int, int], cell: int) -> np.ndarray:
    """Low-frequency texture in -1..1: coarse random values interpolated up."""
    gh, gw = shape[0] // cell + 2, shape[1] // cell + 2
    coarse = rng.uniform(-1, 1, (gh, gw)).astype(np.float32)
    ys, xs = np.mgrid[0:shape[0], 0:shape[1]].astype(np.float32)
    return bilinear(coarse, xs / cell + 0.5, ys / cell + 0.5)


def photo(index: int, variant: str, ink: np.ndarray, rng: np.random.Generator):
    W, H = CAMERA
    # The sheet's corners: a centred rectangle of random size, each corner pushed at random,
    # drawn again until the whole sheet is in the frame (as a user photographs it to trace).
    while True:
        sheet_w = rng.uniform(0.70, 0.84) * W
        sheet_h = sheet_w * SHEET_MM[1] / SHEET_MM[0]
        cx, cy = W / 2 + rng.uniform(-0.05, 0.05) * W, H / 2 + rng.uniform(-0.05, 0.05) * H
        angle = rng.uniform(-0.12, 0.12)
        base = np.array([[-sheet_w / 2, -sheet_h / 2], [sheet_w / 2, -sheet_h / 2],
                         [sheet_w / 2, sheet_h / 2], [-sheet_w / 2, sheet_h / 2]])
        rot = np.array([[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]])
        corners = base @ rot.T + [cx, cy] + rng.uniform(-0.06, 0.06, (4, 2)) * sheet_w
        if corners.min() >= 30 and corners[:, 0].max() <= W - 30 and corners[:, 1].max() <= H - 30:
            break
    sheet_corners_mm = np.array([[0, 0], [SHEET_MM[0], 0], [SHEET_MM[0], SHEET_MM[1]],
                                 [0, SHEET_MM[1]]])
    to_sheet = homography(corners, sheet_corners_mm)

    ys, xs = np.mgrid[0:H, 0:W].astype(np.float64)
    px, py = xs + 0.5, ys + 0.5
    wq = to_sheet[2, 0] * px + to_sheet[2, 1] * py + to_sheet[2, 2]
    mx = (to_sheet[0, 0] * px + to_sheet[0, 1] * py + to_sheet[0, 2]) / wq
    my = (to_sheet[1, 0] * px + to_sheet[1, 1] * py + to_sheet[1, 2]) / wq
    # Sheet coverage with a one-pixel antialiased border.
    inside = np.clip(np.minimum.reduce([mx, SHEET_MM[0] - mx, my, SHEET_MM[1] - my]) * (
        sheet_w / SHEET_MM[0]) + 0.5, 0, 1).astype(np.float32)
    coverage = bilinear(ink, (mx * RENDER_PX_PER_MM).astype(np.float32),
                        (my * RENDER_PX_PER_MM).astype(np.float32))

    paper, ink_level, desk = 232.0, 28.0, 118.0
    light_spread, vignette = rng.uniform(0.15, 0.35), rng.uniform(0.15, 0.3)
    if variant == "vignette":
        vignette = rng.uniform(0.4, 0.5)
    if variant == "light_table":
        paper, ink_level, desk, light_spread, vignette = 250.0, 55.0, 35.0, 0.08, 0.12
    if variant == "low_contrast":
        paper, ink_level = rng.uniform(190, 210), rng.uniform(125, 145)
    desk_plane = desk * (1 + 0.12 * smooth_noise(rng, (H, W), 90)) + 6 * smooth_noise(rng, (H, W), 7)
    value = inside * (paper - (paper - ink_level) * coverage) + (1 - inside) * desk_plane

    # Light: a gradient from a random side and a darkening towards the corners.
    direction = rng.uniform(0, 2 * np.pi)
    g = ((xs / W - 0.5) * np.cos(direction) + (ys / H - 0.5) * np.sin(direction))
    r2 = ((xs / W - 0.5) ** 2 + (ys / H - 0.5) ** 2) / 0.5
    light = (1 - light_spread * (g + 0.5)) * (1 - vignette * r2)
    if variant == "shadow":
        # A hard shadow band across the sheet (an arm or a lamp arm), a few pixels soft.
        a = rng.uniform(0, np.pi)
        offset = rng.uniform(-0.15, 0.15) * W
        d = (xs - W / 2) * np.cos(a) + (ys - H / 2) * np.sin(a) - offset
        half = rng.uniform(0.08, 0.16) * W
        edge = rng.uniform(2.0, 6.0)
        band = np.clip((half - np.abs(d)) / edge + 0.5, 0, 1)
        light = light * (1 - rng.uniform(0.45, 0.6) * band)
    value = value * light

    tint = np.array([1.0, 0.97, 0.9]) if variant != "light_table" else np.array([1.0, 1.0, 1.0])
    blur = rng.uniform(0.7, 1.6)
    noise = rng.uniform(2.0, 6.0)
    rgb = np.stack([gaussian_blur(value * t, blur) for t in tint], axis=-1)
    rgb = rgb + rng.normal(0, noise, rgb.shape)
    image = Image.fromarray(np.clip(np.rint(rgb), 0, 255).astype(np.uint8), "RGB")
    quality = int(rng.integers(60, 90))
    return image, corners, {"blur_sigma_px": round(blur, 2), "noise_sigma": round(noise, 2),
                            "jpeg_quality": quality}


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir", type=Path)
    parser.add_argument("--count", type=int, default=16)
    parser.add_argument("--seed", type=int, default=32)
    args = parser.parse_args()
    args.out_dir.mkdir(parents=True, exist_ok=True)
    ink = ink_mask(RENDER_PX_PER_MM, SUPERSAMPLE)
    photos = []
    for i in range(args.count):
        variant = VARIANTS[i % len(VARIANTS)]
        rng = np.random.default_rng([args.seed, i])
        image, corners, camera = photo(i, variant, ink, rng)
        name = f"photo_{i:02d}_{variant}.jpg"
        image.save(args.out_dir / name, quality=camera["jpeg_quality"])
        photos.append({"file": name, "variant": variant,
                       "corners": [[round(float(x), 3), round(float(y), 3)] for x, y in corners],
                       **camera})
    truth = {"sheet_mm": list(SHEET_MM), "circles": CIRCLES, "rects": RECTS, "photos": photos}
    (args.out_dir / "truth.json").write_text(json.dumps(truth, indent=1) + "\n")
    print(f"{len(photos)} photos in {args.out_dir}")


if __name__ == "__main__":
    main()
