#!/usr/bin/env python3
"""Modelled cut time of the same drawings cut with arcs, with the import's chords and with
0.05 mm chords: a Markdown table of `tresk gcode`'s estimate (the GRBL-like planner model).

Each DXF is imported through the service twice, without dxf_curves (arcs and bulges become
chords, as the import always did) and with dxf_curves "arcs"; a third document is the arcs one
with every curve (bulged segment, ARC, circle) cut into chords of 0.05 mm, as a fine trace or
a flattening export writes it.  Every layer is cut at the given feeds with the default machine
(1000 mm/s^2, junction deviation 0.01 mm, G2/G3 on).

The program itself is read back here: its G1/G2/G3 moves are counted and their lengths summed
(an arc by its centre offset and sweep), which must equal the estimate's cut length, and with
arcs the length must be ezdxf's length of the original within 0.1 %: the estimate counts an arc
by its true length, not by its chord.  "ideal" is the cut length at the feed and the travel at
the maximum rate, with no acceleration; the modelled time holds both.

The drawings: a 120 x 80 mm plate written with ezdxf by arc_plate (R8 corner fillets as ARCs
between LINEs, two 30 x 8 mm obround slots and a rounded window as bulged LWPOLYLINEs, four 6 mm
holes as CIRCLEs) and librecad-data parts with bulges and ARCs.

Run by hand: bench/arc_cut_time.py [BUILD_DIR]   (needs run_tresk and tresk built there)
"""

import json
import math
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

import ezdxf

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "backend_py"))
from import_corpus_check import ezdxf_length, import_file  # noqa: E402
from import_corpus_check import Service  # noqa: E402
from arc_plate import write_plate  # noqa: E402

LIBRARY = Path("/usr/share/librecad/library")
LIBRARY_FILES = ["plan/air_water/wt20.dxf", "plan/air_water/wt24.dxf", "kinetics/kin3.dxf"]
FEEDS_MM_MIN = [1000, 3000, 6000]
CHORD_MM = 0.05
# The default machine on a bed that holds every drawing.
MACHINE = {"bed_width_mm": 2000, "bed_height_mm": 2000}
RAPID_MM_MIN = 6000.0  # the default machine's maximum rate, taken by G0


def chord_points(center, radius, start, sweep):
    """Points after the start of an arc, chords of at most CHORD_MM along it."""
    count = max(1, math.ceil(abs(sweep) * radius / CHORD_MM))
    return [[center[0] + radius * math.cos(start + sweep * i / count),
             center[1] + radius * math.sin(start + sweep * i / count)]
            for i in range(1, count + 1)]


def bulge_arc(a, b, bulge):
    """Centre, radius, start angle and sweep of the bulged segment from a to b."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    chord = math.hypot(dx, dy)
    sweep = 4 * math.atan(bulge)
    radius = chord / (2 * math.sin(abs(sweep) / 2))
    mx, my = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
    # The centre lies on the chord's perpendicular, towards the side the arc turns about.
    off = radius * math.cos(sweep / 2)
    side = 1 if bulge > 0 else -1
    cx, cy = mx - side * off * dy / chord, my + side * off * dx / chord
    return (cx, cy), radius, math.atan2(a[1] - cy, a[0] - cx), sweep


def fine_chords(document):
    """The document with every curve cut into chords of CHORD_MM."""
    out = json.loads(json.dumps(document))
    entities = []
    for e in out["entities"]:
        kind = e.get("type")
        if kind == "polyline" and e.get("cornerKind") == "fillet" and e.get("radius"):
            # The fillet's own points lie on its arc: its first, second and last give the start,
            # the direction and the end.
            c, r, pts = e["center"], e["radius"], e["points"]
            angle = [math.atan2(p[1] - c[1], p[0] - c[0]) for p in (pts[0], pts[1], pts[-1])]
            turn = math.remainder(angle[1] - angle[0], 2 * math.pi)
            sweep = (angle[2] - angle[0]) % (2 * math.pi) if turn > 0 else \
                -((angle[0] - angle[2]) % (2 * math.pi))
            if abs(sweep) < 1e-9:
                sweep = math.copysign(2 * math.pi, turn)
            chain = [pts[0]] + chord_points(c, r, angle[0], sweep)
            chain[-1] = pts[-1]
            e = {k: v for k, v in e.items()
                 if k not in ("cornerKind", "center", "radius", "startAngleDeg", "endAngleDeg",
                              "ccw")}
            e["points"] = chain
        elif kind == "polyline" and any(e.get("bulges", [])):
            pts, bulges = e["points"], e["bulges"]
            closing = e.get("closed") is True and pts[0] != pts[-1]
            ring = pts + [pts[0]] if closing else pts
            chain = [ring[0]]
            for i in range(len(ring) - 1):
                k = bulges[i] if i < len(bulges) else 0
                if k:
                    chain += chord_points(*bulge_arc(ring[i], ring[i + 1], k))
                    chain[-1] = ring[i + 1]
                else:
                    chain.append(ring[i + 1])
            e = {k: v for k, v in e.items() if k not in ("bulges", "closed")}
            e["points"] = chain
        elif kind == "circle":
            c, r = [e["cx"], e["cy"]], abs(e["r"])
            pts = [[c[0] + r, c[1]]] + chord_points(c, r, 0.0, 2 * math.pi)
            e = {k: v for k, v in e.items() if k not in ("cx", "cy", "r")}
            e.update(type="polyline", points=pts)
        entities.append(e)
    out["entities"] = entities
    return out


def shifted(document, dx):
    """The document moved dx mm to the right: a drawing at x = 0 keeps its arcs' chords on the
    bed."""
    out = json.loads(json.dumps(document))
    for e in out["entities"]:
        for key in ("points",):
            if key in e:
                e[key] = [[p[0] + dx, p[1]] for p in e[key]]
        if "center" in e:
            e["center"] = [e["center"][0] + dx, e["center"][1]]
        for key in ("cx", "x"):
            if key in e:
                e[key] += dx
    return out


MOVE = re.compile(r"^(G[0123])\b(.*)$")
WORD = re.compile(r"([XYIJ])(-?\d+(?:\.\d*)?)")


def read_program(text):
    """Counts of G1 and G2/G3 moves and the length of all G1/G2/G3 moves (mm)."""
    x = y = 0.0
    lines = arcs = 0
    length = 0.0
    for line in text.splitlines():
        m = MOVE.match(line.strip())
        if not m:
            continue
        words = dict(WORD.findall(m.group(2)))
        nx, ny = float(words.get("X", x)), float(words.get("Y", y))
        code = m.group(1)
        if code == "G1":
            lines += 1
            length += math.hypot(nx - x, ny - y)
        elif code in ("G2", "G3"):
            arcs += 1
            cx, cy = x + float(words.get("I", 0)), y + float(words.get("J", 0))
            radius = math.hypot(x - cx, y - cy)
            a0, a1 = math.atan2(y - cy, x - cx), math.atan2(ny - cy, nx - cx)
            sweep = (a1 - a0) if code == "G3" else (a0 - a1)
            sweep %= 2 * math.pi
            if sweep < 1e-9:
                sweep = 2 * math.pi
            length += radius * sweep
        x, y = nx, ny
    return lines, arcs, length


def gcode(tresk, document, folder, label, feed):
    name = "part"
    doc_path = folder / f"{name}.tresk"
    doc_path.write_text(json.dumps(document))
    ops = {layer["id"]: {"speed_mm_min": feed} for layer in document.get("layers", [])
           if any(e.get("layer") == layer["id"] for e in document["entities"])}
    ops_path = folder / f"{name}.ops.json"
    ops_path.write_text(json.dumps(ops))
    out, est = folder / f"{name}.gcode", folder / f"{name}.est.json"
    machine = folder / "machine.json"
    machine.write_text(json.dumps(MACHINE))
    run = subprocess.run([tresk, "gcode", str(doc_path), "-o", str(out), "--operations",
                          str(ops_path), "--machine", str(machine), "--estimate", str(est)], capture_output=True, text=True)
    if run.returncode:
        raise RuntimeError(f"tresk gcode {label}: {run.stderr.strip()}")
    return out.read_text(), json.loads(est.read_text())


def main():
    build = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build"
    run_tresk, tresk = build / "run_tresk" / "run_tresk", build / "tools" / "tresk"
    rows = []
    problems = []
    with tempfile.TemporaryDirectory(prefix="quorlin_arc_cut_time_") as tmp:
        folder = Path(tmp)
        os.makedirs(folder / "data")
        files = [folder / "plate_slots_fillets.dxf"]
        write_plate(files[0])
        files += [LIBRARY / f for f in LIBRARY_FILES if (LIBRARY / f).exists()]
        service = Service(str(run_tresk), str(folder / "data")).start()
        try:
            for path in files:
                want = ezdxf_length(ezdxf.readfile(path))
                docs = {}
                for label, fields in [("chords (import default)", []),
                                      ("arcs (dxf_curves arcs)", [("dxf_curves", "arcs")])]:
                    status, reply = import_file(service, path, [("dxf_units", "auto")] + fields)
                    if status != 200:
                        raise RuntimeError(f"{path.name}: import status {status}")
                    docs[label] = shifted(reply["document"], 10.0)
                docs[f"chords of {CHORD_MM} mm"] = fine_chords(docs["arcs (dxf_curves arcs)"])
                for feed in FEEDS_MM_MIN:
                    for label, document in docs.items():
                        text, est = gcode(tresk, document, folder, f"{path.name} {label}", feed)
                        g1, g23, length = read_program(text)
                        cut = est["cut_mm"]
                        if abs(length - cut) > 1e-3 * cut + 0.01:
                            problems.append(f"{path.name} {label}: program {length:.3f} mm, "
                                            f"estimate {cut:.3f} mm")
                        if label.startswith("arcs") and abs(cut - want) > 1e-3 * want:
                            problems.append(f"{path.name} {label}: cut {cut:.3f} mm, "
                                            f"ezdxf's {want:.3f} mm")
                        rows.append((path.name, feed, label, g1, g23, cut, est["seconds"],
                                     cut / (feed / 60) + est["travel_mm"] / (RAPID_MM_MIN / 60)))
        finally:
            service.kill()
    print("| drawing | feed mm/min | outlines | G1 | G2/G3 | cut mm | modelled s | ideal s "
          "| modelled / ideal | against arcs |")
    print("|---|---:|---|---:|---:|---:|---:|---:|---:|---:|")
    for name, feed, label, g1, g23, cut, seconds, ideal in rows:
        arcs_row = next(r for r in rows if r[0] == name and r[1] == feed and r[2].startswith("arcs"))
        print(f"| {name} | {feed} | {label} | {g1} | {g23} | {cut:.2f} | {seconds:.2f} | "
              f"{ideal:.2f} | {seconds / ideal:.2f} | {seconds / arcs_row[6]:.2f} |")
    for p in problems:
        print(f"PROBLEM {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
