"""DXF files of `tresk text` read by an independent reader (ezdxf): no errors in its audit,
only LWPOLYLINEs (no TEXT or MTEXT) on the text's layer, closed outlines in outline mode and
open strokes in single-line mode (but those that end where they start), the arcs' bulges kept,
and the text upright in DXF's y-up plane (a "T" has its bar at the top)."""

import subprocess
import sys
import tempfile
from pathlib import Path

import ezdxf

TEXT = "Quorlin 木製コースター"


def main():
    tresk = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp_name:
        for mode in ("outlines", "strokes"):
            out = Path(tmp_name) / f"{mode}.dxf"
            args = [tresk, "text", TEXT, "--size", "10", "-o", str(out)]
            if mode == "strokes":
                args.append("--strokes")
            subprocess.run(args, check=True, timeout=60, stdout=subprocess.DEVNULL)
            doc = ezdxf.readfile(out)
            auditor = doc.audit()
            entities = list(doc.modelspace())
            kinds = {e.dxftype() for e in entities}
            layers = {e.dxf.layer for e in entities}
            closed = sum(1 for e in entities if e.dxftype() == "LWPOLYLINE" and e.closed)
            bulged = sum(1 for e in entities if e.dxftype() == "LWPOLYLINE" and e.has_arc)
            print(f"{mode}: {len(entities)} entities {sorted(kinds)} on {sorted(layers)}, "
                  f"{closed} closed, {bulged} with arcs, audit errors {len(auditor.errors)}")
            if auditor.errors:
                failures.append(f"{mode}: audit errors {auditor.errors[:3]}")
            if kinds != {"LWPOLYLINE"} or layers != {"layer_01"} or len(entities) < 10:
                failures.append(f"{mode}: entities {sorted(kinds)} on {sorted(layers)}")
            if mode == "outlines" and (closed != len(entities) or bulged == 0):
                failures.append(f"outlines: {closed} of {len(entities)} closed, {bulged} with arcs")
            # Only strokes that come back to their start (an "o") may close; no segment is added.
            if mode == "strokes" and closed * 4 > len(entities):
                failures.append(f"strokes: {closed} of {len(entities)} closed")
        for mode in ("outlines", "strokes"):
            out = Path(tmp_name) / f"t_{mode}.dxf"
            args = [tresk, "text", "T", "--size", "10", "-o", str(out)]
            if mode == "strokes":
                args.append("--strokes")
            subprocess.run(args, check=True, timeout=60, stdout=subprocess.DEVNULL)
            points = [p for e in ezdxf.readfile(out).modelspace() for p in e.get_points("xy")]
            top = max(y for _, y in points)
            bottom = min(y for _, y in points)
            height = top - bottom

            def width_near(level):
                xs = [x for x, y in points if abs(y - level) < height * 0.05]
                return max(xs) - min(xs)

            print(f"T {mode}: width at the top {width_near(top):.2f} mm, "
                  f"at the bottom {width_near(bottom):.2f} mm")
            if not width_near(top) > 3 * width_near(bottom):
                failures.append(f"T {mode}: upside down (its bar is not at the top)")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
