"""Text placement and points of the DXF import over Debian's librecad-data library, against
ezdxf: every drawing is imported through the service without "dxf_text" and with
"dxf_text": "aligned", and each imported text is compared with the same text as ezdxf places it.

The compared point is the start of the text's first baseline, the point the document stores:
ezdxf's is the origin of its left-aligned text path moved by its own justification
(text2path's alignment transformation) for a TEXT, and the first exploded line of its MTEXT
layout (MTextExplode) for an MTEXT.  ezdxf sizes glyphs so that capitals are the text height
tall; the editor draws the text height as the font size, so a centred or right-aligned text,
which the import centres as the editor draws it, keeps an offset of about a fifth of its width
here that is no placement error.  Offsets are in text heights; files in model space only.

  /usr/bin/python3 bench/dxf_text_corpus.py --run-tresk build/run_tresk/run_tresk
"""

import argparse
import json
import math
import os
import re
import statistics
import sys
import tempfile
from collections import Counter, defaultdict, deque
from pathlib import Path

import ezdxf
from ezdxf import disassemble, path as ezpath
from ezdxf.addons import MTextExplode, text2path
from ezdxf.math import Matrix44
from ezdxf.tools import fonts

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "reliability"))
from harness import Service  # noqa: E402

DXF_ROOT = Path("/usr/share/librecad/library")
NAND = DXF_ROOT / "elektro/electronics-iso/Logic-NAND-IEC.dxf"


def key(text):
    """Text compared without the escapes ezdxf leaves in (\\U+XXXX, \\~) and blanks."""
    text = re.sub(r"\\[Uu]\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text)
    return "".join(text.replace("\\~", " ").split())


def mirror_sum(document):
    """min + max of the y values the import mirrors about (the same before and after)."""
    ys = []
    for e in document["entities"]:
        kind = e.get("type")
        if kind in ("line", "hatch", "fillarea", "polyline", "dimension"):
            ys += [p[1] for p in e.get("points", []) if isinstance(p, list) and len(p) >= 2]
        elif kind in ("text", "image", "circle", "ellipse"):
            ys += [e[k] for k in ("cy", "y") if isinstance(e.get(k), (int, float))]
        elif kind == "rect":
            ys += [e["y"], e["y"] + e.get("height", 0)]
    return min(ys) + max(ys) if ys else 0.0


def imported_texts(service, path, aligned):
    fields = [("file", path.name, path.read_bytes())]
    if aligned:
        fields += [("dxf_text", None, b"aligned")]
    status, body = service.post_form("/api/import-file", fields)
    if status != 200:
        return None, []
    document = json.loads(body)["document"]
    s = mirror_sum(document)
    return document, [(key(e.get("text", "")), e["x"], s - e["y"], e.get("size", 5))
                      for e in document["entities"] if e.get("type") == "text"]


def text_start(entity):
    """ezdxf's start of a TEXT's baseline, in WCS."""
    font = fonts.get_font_face(entity.font_name())
    _, measurements = text2path._get_font_data(font)
    size = entity.dxf.height
    text = entity.plain_text()
    basic = text2path._str_to_path(text, text2path._get_font_data(font)[0],
                                   size / measurements.cap_height)
    box = ezpath.bbox([basic], fast=True)
    if not box.has_data:
        return None
    align = text2path.alignment_transformation(measurements.scale_from_baseline(size), box,
                                               entity.get_align_enum(), entity.fit_length())
    m = align * entity.wcs_transformation_matrix()
    return m.transform((0, 0, 0))


def mtext_start(entity, scratch):
    # A style the file names but doesn't define stops ezdxf's layout; the font changes no line's
    # start of a left-attached text and little of the others.
    if entity.doc is not None and entity.dxf.get("style", "Standard") not in entity.doc.styles:
        entity.dxf.style = "Standard"
    with MTextExplode(scratch) as explode:
        explode.explode(entity, destroy=False)
    first = next((e for e in scratch if e.dxftype() == "TEXT"), None)
    start = first.dxf.insert if first is not None else None
    for e in list(scratch):
        scratch.delete_entity(e)
    return start


def ezdxf_texts(path):
    doc = ezdxf.readfile(path)
    scratch = ezdxf.new().modelspace()
    out, points, literal = [], 0, 0
    for e in disassemble.recursive_decompose(doc.modelspace()):
        kind = e.dxftype()
        if kind == "POINT":
            points += 1
        if kind not in ("TEXT", "MTEXT"):
            continue
        # ezdxf 0.18 lays "\\U+XXXX" escapes out as literal text, too wide for a reference
        # where the width counts.
        if re.search(r"\\[Uu]\+", e.plain_text()) and depends_on_width(e):
            literal += 1
            continue
        try:
            start = text_start(e) if kind == "TEXT" else mtext_start(e, scratch)
        except Exception:  # a text ezdxf can't lay out is left out of the figures
            continue
        if start is None:
            continue
        height = e.dxf.get("char_height" if kind == "MTEXT" else "height", 0)
        out.append((key(e.plain_text()), start.x, start.y, height, describe(e)))
    return out, points, literal


def depends_on_width(e):
    if e.dxftype() == "MTEXT":
        return (max(1, min(9, e.dxf.attachment_point)) - 1) % 3 != 0
    return e.dxf.get("halign", 0) in (1, 2, 4)


def describe(e):
    if e.dxftype() == "MTEXT":
        row = ("top", "middle", "bottom")[(max(1, min(9, e.dxf.attachment_point)) - 1) // 3]
        return f"MTEXT {row}"
    h, v = e.dxf.get("halign", 0), e.dxf.get("valign", 0)
    return "TEXT left/baseline" if h == 0 and v == 0 else "TEXT justified"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run-tresk", required=True)
    args = parser.parse_args()
    files = sorted(DXF_ROOT.rglob("*.dxf"))
    offsets = {False: defaultdict(list), True: defaultdict(list)}
    vertical = {False: defaultdict(list), True: defaultdict(list)}
    point_files, point_count, crosses = 0, 0, Counter()
    nand = {}
    placed = Counter()  # texts ezdxf laid out, and of them those found among the imported
    with tempfile.TemporaryDirectory(prefix="quorlin_text_corpus_") as folder:
        data_dir = os.path.join(folder, "data")
        os.makedirs(data_dir)
        service = Service(args.run_tresk, data_dir).start()
        try:
            for path in files:
                try:
                    reference, points, literal = ezdxf_texts(path)
                except Exception:
                    continue
                point_count += points
                placed["literal"] += literal
                point_files += points > 0
                for aligned in (False, True):
                    document, ours = imported_texts(service, path, aligned)
                    if document is None:
                        continue
                    if not aligned:
                        crosses["cross"] += sum(e.get("sourceType") == "dxf_point_cross"
                                                for e in document["entities"])
                    queues = defaultdict(deque)
                    for text, x, y, size in ours:
                        queues[text].append((x, y))
                    for text, x, y, height, group in reference:
                        placed["ezdxf", aligned] += 1
                        if not queues[text] or not height:
                            continue
                        placed["matched", aligned] += 1
                        ox, oy = queues[text].popleft()
                        d = math.hypot(ox - x, oy - y) / height
                        for g in (group, "all"):
                            offsets[aligned][g].append(d)
                            vertical[aligned][g].append(abs(oy - y) / height)
                        if path == NAND and text == "&":
                            nand[aligned] = (ox, oy)
        finally:
            service.kill()

    print(f"{len(files)} files; of the {placed['ezdxf', True]} texts ezdxf lays out in model space, "
          f"{placed['matched', True]} found among the imported ones by their content and compared "
          "(offset of the first baseline's start, in text heights); left out: "
          f"{placed['literal']} centred or right-aligned texts whose \\U+ escapes ezdxf lays out "
          "as literal text:\n")
    print("| texts | count | median before | max before | median after | max after | "
          "within 0.05 before | within 0.05 after | max vertical before | max vertical after |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for group in ["all", "TEXT left/baseline", "TEXT justified", "MTEXT top", "MTEXT middle",
                  "MTEXT bottom"]:
        before, after = offsets[False][group], offsets[True][group]
        if not before:
            continue
        within = lambda v: sum(d <= 0.05 for d in v)  # noqa: E731
        print(f"| {group} | {len(before)} | {statistics.median(before):.3f} | {max(before):.3f} | "
              f"{statistics.median(after):.3f} | {max(after):.3f} | {within(before)} | "
              f"{within(after)} | {max(vertical[False][group]):.3f} | "
              f"{max(vertical[True][group]):.3f} |")
    print(f"\nPOINT entities (model space, blocks expanded): {point_count} in {point_files} files; "
          f"imported as crosses without \"dxf_points\": {crosses['cross']}.")
    if nand:
        print(f"\nLogic-NAND-IEC.dxf, the \"&\" (MTEXT top left, height 4, inserted at y 12.93 on "
              f"the box from y -5 to 15): first baseline before at y {nand[False][1]:.2f}, after "
              f"at y {nand[True][1]:.2f}.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
