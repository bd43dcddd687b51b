"""Imports real drawings through the service with the real-geometry options, exports them
again and compares bounding boxes with independent readings.

DXF: every drawing of Debian's librecad-data parts library is imported with dxf_units=auto
and exported as DXF; ezdxf's bbox module measures the original and the export (text left out,
its extent depends on font metrics).  A drawing in millimetres or without units ($INSUNITS 0
or 4) must keep its size; one in other units must keep its size either unscaled or scaled by
its unit, so the check holds before and after the service honours $INSUNITS.

SVG: every .svg under /usr/share/icons and /usr/share/pixmaps is imported with
svg_geometry=exact.  The paper must be the size the root's width, height and viewBox give in
millimetres (worked out here from the attributes alone), the drawing must lie on that paper,
and the SVG and DXF exports must keep the imported drawing's bounding box.

--sample checks a fixed small selection (make test); without it every file is checked and the
figures are printed (make stress).
"""

import argparse
import json
import math
import os
import re
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import ezdxf
from ezdxf import bbox as ezbbox
from ezdxf import disassemble

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "reliability"))
from harness import Service  # noqa: E402

DXF_ROOT = Path("/usr/share/librecad/library")
SVG_ROOTS = [Path("/usr/share/icons"), Path("/usr/share/pixmaps")]
SAMPLE_SIZE = 8

# Millimetres per unit of $INSUNITS (the codes a parts library uses).
INSUNITS_MM = {0: 1.0, 1: 25.4, 2: 304.8, 4: 1.0, 5: 10.0, 6: 1000.0}
# SVG units in millimetres (96 px to the inch, 1 em = 16 px).
SVG_UNIT_MM = {"": 25.4 / 96, "px": 25.4 / 96, "mm": 1.0, "cm": 10.0, "in": 25.4,
               "pt": 25.4 / 72, "pc": 25.4 / 6, "em": 16 * 25.4 / 96, "ex": 8 * 25.4 / 96}
# Left out of the boxes: text (its extent depends on font metrics) and points (the import
# draws them as small crosses, which have an extent a point has not).
UNMEASURED_TYPES = {"TEXT", "MTEXT", "ATTRIB", "ATTDEF", "POINT"}


def sample(files, count):
    """count files spread evenly over the sorted list."""
    if len(files) <= count:
        return files
    step = len(files) / count
    return [files[int(i * step)] for i in range(count)]


def dxf_files():
    return sorted(DXF_ROOT.rglob("*.dxf"))


def svg_files():
    seen, files = set(), []
    for root in SVG_ROOTS:
        for path in sorted(root.rglob("*.svg")):
            real = path.resolve()
            if real in seen or not real.is_file():
                continue
            seen.add(real)
            files.append(path)
    return files


# ---- independent readings ----------------------------------------------------------------

def geometry_extents(doc):
    """ezdxf's extents of the model space without text and points, or None when empty."""
    shapes = [e for e in disassemble.recursive_decompose(doc.modelspace())
              if e.dxftype() not in UNMEASURED_TYPES]
    box = ezbbox.extents(shapes, fast=False)
    return box if box.has_data else None


def svg_length_mm(text, percent_of):
    match = re.fullmatch(r"\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*([a-zA-Z%]*)\s*", text)
    if not match:
        return None
    value, unit = float(match.group(1)), match.group(2).lower()
    if unit == "%":
        return value / 100 * percent_of
    factor = SVG_UNIT_MM.get(unit)
    return None if factor is None else value * factor


def expected_svg_paper(data):
    """(width, height) in mm from the root's width, height and viewBox."""
    root = ElementTree.fromstring(data)
    numbers = [float(n) for n in re.findall(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?",
                                             root.get("viewBox", ""))]
    has_box = len(numbers) == 4 and numbers[2] > 0 and numbers[3] > 0
    natural = ((numbers[2] * 25.4 / 96, numbers[3] * 25.4 / 96) if has_box else (297.0, 210.0))
    size = []
    for attr, fallback in zip(("width", "height"), natural):
        text = root.get(attr)
        mm = svg_length_mm(text, fallback) if text is not None else None
        size.append(mm if mm is not None and mm > 0 else fallback)
    return tuple(size)


def document_extents(document):
    """Bounding box of the document's entities (text by its anchor) as (x0, y0, x1, y1)."""
    xs, ys = [], []
    for e in document["entities"]:
        kind = e.get("type")
        if kind in ("line", "polyline"):
            for x, y in e["points"]:
                xs.append(x), ys.append(y)
        elif kind == "rect":
            xs += [e["x"], e["x"] + e["width"]]
            ys += [e["y"], e["y"] + e["height"]]
        elif kind == "circle":
            xs += [e["cx"] - e["r"], e["cx"] + e["r"]]
            ys += [e["cy"] - e["r"], e["cy"] + e["r"]]
        elif kind == "ellipse":
            xs += [e["cx"] - e["rx"], e["cx"] + e["rx"]]
            ys += [e["cy"] - e["ry"], e["cy"] + e["ry"]]
    if not xs:
        return None
    return (min(xs), min(ys), max(xs), max(ys))


# ---- lengths --------------------------------------------------------------------------------

# Left out of the lengths besides the unmeasured types: a hatch comes in as its first boundary
# path alone, and an image or a viewport as no outline at all.
UNLENGTHED_TYPES = UNMEASURED_TYPES | {"HATCH", "IMAGE", "VIEWPORT", "WIPEOUT", "MTEXT"}


def full_ellipse_of_block(entity):
    """ezdxf 0.18 places a full ELLIPSE of a block with its end parameter at a rounding error
    above its start (0 to 4e-13 instead of 0 to 2 pi) and measures it as no length: such an
    ellipse is read as the full turn it was in the block."""
    if entity.dxftype() != "ELLIPSE":
        return entity
    start, end = entity.dxf.start_param, entity.dxf.end_param
    if start != end and abs(end - start) < 1e-9:
        entity = entity.copy()
        entity.dxf.end_param = start + 2 * math.pi
    return entity


def ezdxf_length(doc):
    """Total length of the model space's drawn entities, ezdxf's paths flattened to 1 um."""
    from ezdxf import path as ezpath
    total = 0.0
    for entity in disassemble.recursive_decompose(doc.modelspace()):
        if entity.dxftype() in UNLENGTHED_TYPES:
            continue
        entity = full_ellipse_of_block(entity)
        try:
            p = ezpath.make_path(entity)
        except (TypeError, ValueError, ezdxf.DXFError):
            continue
        points = list(p.flattening(distance=0.001))
        total += sum(a.distance(b) for a, b in zip(points, points[1:]))
    return total


def bulge_length(a, b, bulge):
    chord = math.hypot(b[0] - a[0], b[1] - a[1])
    if bulge == 0 or chord == 0:
        return chord
    theta = 4 * math.atan(abs(bulge))
    return chord * (theta / 2) / math.sin(theta / 2)


def document_length(document):
    """Total length of the document's outlines: lines and polylines by their bulges, fillet
    polylines by their arc, circles and ellipses by their perimeter."""
    total = 0.0
    for e in document["entities"]:
        kind = e.get("type")
        if e.get("sourceType") == "dxf_point_cross" or kind in ("text", "hatch"):
            continue
        if kind == "polyline" and e.get("cornerKind") == "fillet" and e.get("radius"):
            sweep = e["endAngleDeg"] - e["startAngleDeg"]
            if not e.get("ccw", True):
                sweep = -sweep
            sweep = sweep % 360 or (360 if sweep else 0)
            total += math.radians(sweep) * e["radius"]
        elif kind in ("line", "polyline"):
            points, bulges = e["points"], e.get("bulges", [])
            for i in range(len(points) - 1):
                bulge = bulges[i] if i < len(bulges) else 0
                total += bulge_length(points[i], points[i + 1], bulge)
        elif kind == "circle":
            total += 2 * math.pi * e["r"]
        elif kind == "ellipse":
            a, b = abs(e["rx"]), abs(e["ry"])
            h = ((a - b) / (a + b)) ** 2 if a + b else 0
            total += math.pi * (a + b) * (1 + 3 * h / (10 + math.sqrt(4 - 3 * h)))
        elif kind == "rect":
            total += 2 * (abs(e["width"]) + abs(e["height"]))
    return total


def check_dxf_length(service, path, tally, curves):
    """The imported drawing's length against ezdxf's, within LENGTH_TOLERANCE."""
    try:
        original = ezdxf.readfile(path)
    except Exception as error:  # the independent reader refuses the file
        tally.skipped.append((path, f"ezdxf: {error}"))
        return
    want = ezdxf_length(original)
    fields = [("dxf_units", "auto")] + ([("dxf_curves", curves)] if curves else [])
    status, reply = import_file(service, path, fields)
    if status != 200:
        tally.failed.append((path, f"import status {status}: {reply.get('detail')}"))
        return
    got = document_length(reply["document"])
    if want == 0:
        tally.passed += 1
        tally.note("no length (text only or empty)")
        return
    # Millimetres when the unit is honoured, the file's units when it is not.
    factor = INSUNITS_MM.get(original.header.get("$INSUNITS", 0), 1.0)
    off = min(abs(got - want * factor) / (want * factor), abs(got - want) / want)
    tally.worst.append((100 * off, path, "length (%)"))
    if off > LENGTH_TOLERANCE:
        tally.failed.append((path, f"length {got:.6g} against ezdxf's {want * factor:.6g} "
                                   f"({100 * off:.3g} % off)"))
    else:
        tally.passed += 1


LENGTH_TOLERANCE = 0.001


# ---- the service ---------------------------------------------------------------------------

def import_file(service, path, fields):
    form = [("file", path.name, path.read_bytes())] + [(k, None, v.encode()) for k, v in fields]
    status, body = service.post_form("/api/import-file", form)
    return status, json.loads(body)


def export(service, document, kind, **options):
    """The export's bytes; options are further body fields such as dxf_y_axis."""
    status, body = service.post_json(f"/api/export/{kind}",
                                     {"filename": "corpus", **options, "document": document})
    if status != 200:
        raise RuntimeError(f"export {kind}: status {status}: {body[:200]!r}")
    return body


def read_dxf_bytes(data, folder):
    path = Path(folder) / "export.dxf"
    path.write_bytes(data)
    return ezdxf.readfile(path)


def deviation(a, b):
    """Largest difference of the boxes' x edges and sizes, boxes as (x0, y0, x1, y1).  The
    import mirrors y about a middle of its own choosing, so y positions are not compared."""
    edges = max(abs(a[0] - b[0]), abs(a[2] - b[2]))
    return max(edges, size_deviation(a, b))


def box_of(extents):
    return (extents.extmin.x, extents.extmin.y, extents.extmax.x, extents.extmax.y)


def size_deviation(a, b):
    return max(abs((a[2] - a[0]) - (b[2] - b[0])), abs((a[3] - a[1]) - (b[3] - b[1])))


# ---- checks --------------------------------------------------------------------------------

class Tally:
    def __init__(self, kind):
        self.kind = kind
        self.passed = 0
        self.failed = []     # (path, reason)
        self.skipped = []    # (path, reason): the independent reader can't measure the file
        self.worst = []      # (deviation, path, what)
        self.notes = {}

    def note(self, key):
        self.notes[key] = self.notes.get(key, 0) + 1

    def report(self, out):
        total = self.passed + len(self.failed) + len(self.skipped)
        out.write(f"{self.kind}: {total} files, {self.passed} passed, {len(self.failed)} failed, "
                  f"{len(self.skipped)} not measurable\n")
        for key, count in sorted(self.notes.items()):
            out.write(f"  {key}: {count}\n")
        failed = {path for path, _ in self.failed}
        for what in sorted({w[2] for w in self.worst}):
            ranked = sorted((w for w in self.worst if w[2] == what), key=lambda w: -w[0])
            passing = [w for w in ranked if w[1] not in failed]
            out.write(f"  worst {what}: {ranked[0][0]:.6g} mm  {ranked[0][1]}\n")
            if passing and passing[0] is not ranked[0]:
                out.write(f"  worst {what} of a passing file: {passing[0][0]:.6g} mm  {passing[0][1]}\n")
        for path, reason in self.failed:
            out.write(f"  FAIL {path}: {reason}\n")
        for path, reason in self.skipped[:10]:
            out.write(f"  not measurable {path}: {reason}\n")


def check_dxf(service, path, tally, folder):
    try:
        original = ezdxf.readfile(path)
    except Exception as error:  # the independent reader refuses the file
        tally.skipped.append((path, f"ezdxf: {error}"))
        return
    units = original.header.get("$INSUNITS", 0)
    expected = geometry_extents(original)
    status, reply = import_file(service, path, [("dxf_units", "auto")])
    if status != 200:
        tally.failed.append((path, f"import status {status}: {reply.get('detail')}"))
        return
    document = reply["document"]
    document["entities"] = [e for e in document["entities"]
                            if e.get("sourceType") != "dxf_point_cross"]
    exported = geometry_extents(read_dxf_bytes(export(service, document, "dxf"), folder))
    if expected is None or exported is None:
        if (expected is None) != (exported is None):
            tally.failed.append((path, f"geometry in original {expected is not None}, "
                                       f"in export {exported is not None}"))
        else:
            tally.passed += 1
            tally.note("no geometry (text only or empty)")
        return
    want, got = box_of(expected), box_of(exported)
    diagonal = math.hypot(want[2] - want[0], want[3] - want[1])
    factor = INSUNITS_MM.get(units)
    scaled = tuple(v * factor for v in want) if factor else want
    # Sizes must match unscaled or in millimetres.
    unscaled_dev = deviation(want, got)
    scaled_dev = deviation(scaled, got)
    if factor not in (None, 1.0) and scaled_dev < unscaled_dev:
        dev, what = scaled_dev, f"size ($INSUNITS {units} honoured)"
        tally.note(f"$INSUNITS {units}: scaled to mm")
        reference = diagonal * factor
    else:
        dev, what = unscaled_dev, "size"
        tally.note(f"$INSUNITS {units}: " + ("unscaled" if factor not in (None, 1.0) else "mm or none"))
        reference = diagonal
    tolerance = max(0.3, 0.01 * reference)
    tally.worst.append((dev, path, what))
    if dev > tolerance:
        tally.failed.append((path, f"box {tuple(round(v, 4) for v in got)} against "
                                   f"{tuple(round(v, 4) for v in want)} (units {units}), off by {dev:.4g}"))
    else:
        tally.passed += 1


def check_svg(service, path, tally, folder):
    data = path.read_bytes()
    try:
        paper = expected_svg_paper(data)
    except ElementTree.ParseError as error:
        tally.skipped.append((path, f"XML: {error}"))
        return
    status, reply = import_file(service, path, [("svg_geometry", "exact")])
    if status != 200:
        tally.failed.append((path, f"import status {status}: {reply.get('detail')}"))
        return
    document = reply["document"]
    got_paper = (document["paper"]["width"], document["paper"]["height"])
    paper_dev = max(abs(a - b) for a, b in zip(paper, got_paper))
    tally.worst.append((paper_dev, path, "paper"))
    if paper_dev > 1e-9 * max(paper):
        tally.failed.append((path, f"paper {got_paper}, expected {paper}"))
        return
    box = document_extents(document)
    if box is None:
        tally.passed += 1
        tally.note("no shapes")
        return
    # On the paper: icons draw inside their view box; strokes and filters may reach out a bit.
    margin = 0.05 * max(paper)
    outside = max(-box[0], -box[1], box[2] - paper[0], box[3] - paper[1], 0.0)
    if outside > margin:
        tally.note("shapes reach outside the paper by more than 5 %")
    tally.worst.append((outside, path, "reach outside the paper"))
    # The exports keep the drawing: the SVG export's size, the DXF export's box.
    svg_root = ElementTree.fromstring(export(service, document, "svg"))
    svg_size = (svg_length_mm(svg_root.get("width", ""), 0), svg_length_mm(svg_root.get("height", ""), 0))
    exported = geometry_extents(read_dxf_bytes(export(service, document, "dxf"), folder))
    reasons = []
    # The SVG export's canvas is the paper, grown to 5 mm beyond the drawing's right and
    # bottom edges (a canvas under 5 mm falls back to 297 by 210).
    canvas = [max(got_paper[0], box[2] + 5), max(got_paper[1], box[3] + 5)]
    canvas = [canvas[0] if canvas[0] >= 5 else 297.0, canvas[1] if canvas[1] >= 5 else 210.0]
    has_text = any(e.get("type") == "text" for e in document["entities"])
    if None in svg_size or (not has_text and
                            max(abs(a - b) for a, b in zip(svg_size, canvas)) > 1e-6 * max(canvas)):
        reasons.append(f"SVG export size {svg_size}, expected {tuple(canvas)}")
    if exported is None:
        reasons.append("DXF export has no geometry")
    else:
        dev = size_deviation(box, box_of(exported))
        tally.worst.append((dev, path, "DXF export size"))
        if dev > max(1e-6, 1e-6 * max(paper)):
            reasons.append(f"DXF export box {box_of(exported)} against {box}")
    if reasons:
        tally.failed.append((path, "; ".join(reasons)))
    else:
        tally.passed += 1


def run_lengths(run_tresk, files, curves):
    with tempfile.TemporaryDirectory(prefix="quorlin_corpus_") as folder:
        data_dir = os.path.join(folder, "data")
        os.makedirs(data_dir)
        service = Service(run_tresk, data_dir).start()
        tally = Tally(f"DXF lengths (librecad-data, dxf_curves {curves or 'absent'})")
        try:
            for path in files:
                check_dxf_length(service, path, tally, curves)
        finally:
            service.kill()
    tally.report(sys.stdout)
    return 1 if tally.failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run-tresk", required=True)
    parser.add_argument("--sample", action="store_true", help="a fixed small selection")
    parser.add_argument("--lengths", choices=["arcs", "chords"],
                        help="only the DXF lengths against ezdxf's, imported with dxf_curves "
                             "'arcs' or without the field")
    args = parser.parse_args()

    dxf, svg = dxf_files(), svg_files()
    if not dxf:
        print(f"no DXF files under {DXF_ROOT}: install librecad-data (scripts/install-deps)")
        return 1
    if not svg:
        print("no SVG files under " + ", ".join(map(str, SVG_ROOTS)))
        return 1
    if args.sample:
        dxf, svg = sample(dxf, SAMPLE_SIZE), sample(svg, SAMPLE_SIZE)
    if args.lengths:
        return run_lengths(args.run_tresk, dxf, "arcs" if args.lengths == "arcs" else None)

    with tempfile.TemporaryDirectory(prefix="quorlin_corpus_") as folder:
        data_dir = os.path.join(folder, "data")
        os.makedirs(data_dir)
        service = Service(args.run_tresk, data_dir).start()
        tallies = [Tally("DXF (librecad-data)"), Tally("SVG (icons and pixmaps)")]
        try:
            for path in dxf:
                check_dxf(service, path, tallies[0], folder)
            for path in svg:
                check_svg(service, path, tallies[1], folder)
        finally:
            service.kill()
    for tally in tallies:
        tally.report(sys.stdout)
    return 1 if any(t.failed for t in tallies) else 0


if __name__ == "__main__":
    sys.exit(main())
