"""Reads every DXF that the export writes for a table of documents with ezdxf: each file must
load, audit without errors or repairs, declare R2000 in millimetres, and hold the expected
entities on the expected layers at the expected coordinates.  Magnitude rows export huge values
as DXF and SVG: each must read back within 1e-15 relative, or be refused with a clear text.
Curve rows export bulged polylines, ellipses and fill areas with both y axes, with and without
native curves, and compare what ezdxf reads (its own reading of bulges and ellipses) with the
document's geometry within 0.001 mm.  Layer-name rows export with the user's layer names and
compare the names ezdxf reads (and the code page it decodes them with) with the names asked
for."""

import json
import math
import subprocess
import sys
import tempfile
from pathlib import Path

import xml.etree.ElementTree as ET

import ezdxf
from ezdxf import bbox
from ezdxf.lldxf.encoding import decode_dxf_unicode
from ezdxf.math import bulge_to_arc

SQUARE = [[0, 0], [10, 0], [10, 10], [0, 10]]


def layer_names(doc):
    # ezdxf adds its own "Defpoints" layer while loading; only the file's layers count here
    return [l.dxf.name for l in doc.layers if l.dxf.name != "Defpoints"]


def shapes(msp):
    return [e.dxftype() for e in msp]


def xy(v):
    return (round(v[0], 9), round(v[1], 9))


def check_hidden_layers(doc, msp):
    assert layer_names(doc) == ["0"], layer_names(doc)
    assert shapes(msp) == ["LINE"], shapes(msp)
    assert msp[0].dxf.layer == "0"


def check_layer_names(doc, msp):
    names = layer_names(doc)
    assert names == ["0", "A_B", "L" * 31, "layer_03", "x"], names
    assert [e.dxf.layer for e in msp] == ["A_B", "A_B", "x", "L" * 31, "layer_03", "0"]


def check_case_fold(doc, msp):
    assert layer_names(doc) == ["0", "Cut"], layer_names(doc)


def check_polylines(doc, msp):
    closed, open_pair, flagged = msp
    assert closed.dxftype() == "LWPOLYLINE" and closed.closed
    assert [xy(p) for p in closed.get_points("xy")] == [(0, 0), (10, 0), (10, 10)]
    assert not open_pair.closed and len(open_pair) == 2
    assert flagged.closed and len(flagged) == 3


def check_fillet(doc, msp):
    (arc,) = msp
    assert arc.dxftype() == "ARC"
    assert (arc.dxf.start_angle, arc.dxf.end_angle) == (90, 0)
    assert xy(arc.dxf.center) == (1, 2) and arc.dxf.radius == 5


def check_lines(doc, msp):
    assert shapes(msp) == ["LINE", "LINE", "LINE"]
    assert [(xy(e.dxf.start), xy(e.dxf.end)) for e in msp] == [
        ((0, 0), (1, 0)), ((1, 0), (1, 1)), ((2, 3), (4, 5))]


def check_round_shapes(doc, msp):
    kinds = shapes(msp)
    assert kinds == ["CIRCLE"] + ["LINE"] * 96, kinds[:3]
    assert msp[0].dxf.radius == 2.5
    ends = [xy(e.dxf.end) for e in list(msp)[1:]]
    assert ends[-1] == (13, 4) and ends[23] == (10, 6), (ends[-1], ends[23])


def check_texts(doc, msp):
    a, b, label = msp
    assert (a.dxf.text, xy(a.dxf.insert), a.dxf.height) == ("a", (5, 5), 10)
    assert (b.dxf.text, xy(b.dxf.insert)) == ("b", (5, 17))
    assert a.dxf.halign == 0 and a.dxf.valign == 0
    # R2000 files carry characters outside their code page as \U+XXXX escapes
    assert decode_dxf_unicode(label.dxf.text) == "寸法 é ø", label.dxf.text


def check_hatch(doc, msp):
    lines = [(xy(e.dxf.start), xy(e.dxf.end)) for e in msp]
    assert len(lines) == 7 and shapes(msp) == ["LINE"] * 7
    for (x1, y1), (x2, y2) in lines[4:]:
        # each hatch piece runs at 45 degrees and ends on the square's border
        assert abs((y2 - y1) - (x2 - x1)) < 1e-9
        for x, y in ((x1, y1), (x2, y2)):
            assert min(abs(x), abs(x - 10), abs(y), abs(y - 10)) < 1e-9, (x, y)


def check_dimensions(doc, msp):
    kinds = shapes(msp)
    assert kinds == ["LINE"] * 3 + ["TEXT"] + ["LINE"] * 7 + ["TEXT"], kinds
    radial_label = msp[3]
    assert radial_label.dxf.halign == 1 and radial_label.dxf.valign == 0
    assert xy(radial_label.dxf.insert) == xy(radial_label.dxf.align_point) == (7, 8)
    assert radial_label.dxf.height == 4 and radial_label.dxf.text == "R5"
    head = msp[1]
    assert xy(head.dxf.end) == (3, 4)


def check_spline(doc, msp):
    (spline,) = msp
    assert spline.dxftype() == "SPLINE"
    assert [xy(p) for p in spline.fit_points] == [(0, 0), (5, 5), (10, 0)]


def check_many(doc, msp):
    assert len(msp) == 70000
    assert int(doc.header["$HANDSEED"], 16) > 70000


def close(got, want):
    return got == want or abs(got - want) <= 1e-15 * abs(want)


def magnitude_check(v):
    def check(doc, msp):
        line, circle = msp
        assert line.dxftype() == "LINE" and circle.dxftype() == "CIRCLE"
        got = [line.dxf.start[0], line.dxf.start[1], line.dxf.end[0], line.dxf.end[1],
               circle.dxf.center[0], circle.dxf.center[1], circle.dxf.radius]
        want = [0, -v, v, 0.5, -v, 1, v]
        assert all(close(g, w) for g, w in zip(got, want)), (got, want)
    return check


def magnitude_svg_check(root, v):
    ns = "{http://www.w3.org/2000/svg}"
    line = root.find(f"{ns}line")
    circle = root.find(f"{ns}circle")
    got = [float(line.get(k)) for k in ("x1", "y1", "x2", "y2")] + \
        [float(circle.get(k)) for k in ("cx", "cy", "r")]
    want = [0, -v, v, 0.5, -v, 1, v]
    assert all(close(g, w) for g, w in zip(got, want)), (got, want)


MAGNITUDES = {f"magnitude_{v!r}": v for v in (1e237, 1e238, 1e300, sys.float_info.max)}


def magnitude_document(v):
    return {"entities": [{"type": "line", "points": [[0, -v], [v, 0.5]]},
                         {"type": "circle", "cx": -v, "cy": 1, "r": v}]}


# Values that leave the finite range while the drawing is built: refused with a clear text.
REFUSED = {
    "overflow_ellipse": {"entities": [{"type": "ellipse", "cx": sys.float_info.max, "cy": 0,
                                       "rx": sys.float_info.max, "ry": 1}]},
}

CASES = {
    "hidden_layers": ({
        "layers": [{"id": "a", "name": "A", "visible": False}],
        "entities": [{"type": "rect", "layer": "a", "width": 5, "height": 5},
                     {"type": "line", "layer": "nowhere", "points": [[0, 0], [1, 1]]}],
    }, check_hidden_layers),
    "layer_names": ({
        "layers": [{"id": "l1", "name": "A B"}, {"id": "l2", "name": "A_B"},
                   {"id": "l3", "name": "..x.."}, {"id": "l4", "name": "L" * 40},
                   {"id": "layer_03", "name": ""}, {"id": "off", "name": "Off", "printable": False}],
        "entities": [{"type": "circle", "r": 1, "layer": l}
                     for l in ("l1", "l2", "l3", "l4", "layer_03", "")],
    }, check_layer_names),
    "case_fold": ({
        "layers": [{"id": "a", "name": "cut"}, {"id": "b", "name": "Cut"}],
        "entities": [{"type": "circle", "r": 1, "layer": "a"}],
    }, check_case_fold),
    "polylines": ({"entities": [
        {"type": "polyline", "points": [[0, 0], [10, 0], [10, 10], [0, 0]]},
        {"type": "polyline", "points": [[3, 3], [3, 3]]},
        {"type": "polyline", "points": [[0, 0], [1, 0], [1, 1]], "closed": True},
    ]}, check_polylines),
    "fillet": ({"entities": [
        {"type": "polyline", "points": [[6, 2], [1, 7]], "cornerKind": "fillet", "center": [1, 2],
         "radius": 5, "startAngleDeg": 0, "endAngleDeg": 90, "ccw": False}]}, check_fillet),
    "lines": ({"entities": [
        {"type": "line", "points": [[0, 0], [1, 0], [1, 1]]},
        {"type": "line", "start": [2, 3], "end": [4, "5"]}]}, check_lines),
    "round_shapes": ({"entities": [
        {"type": "ellipse", "cx": 1, "cy": 1, "rx": 0, "ry": 3},
        {"type": "circle", "cx": 1, "cy": 1, "r": -3},
        {"type": "circle", "cx": 1, "cy": 1, "r": 2.5},
        {"type": "ellipse", "cx": 10, "cy": 4, "rx": -3, "ry": 2}]}, check_round_shapes),
    "texts": ({"entities": [
        {"type": "text", "x": 5, "y": 5, "size": 10, "text": "a\nb"},
        {"type": "text", "text": "寸法 é ø"}]}, check_texts),
    "hatch": ({"entities": [
        {"type": "hatch", "points": SQUARE, "hatchAngle": 45, "hatchSpacing": 5}]}, check_hatch),
    "dimensions": ({"entities": [
        {"type": "dimension", "center": [0, 0], "edge": [3, 4], "tx": 7, "ty": 8, "text": "R5"},
        {"type": "dimension", "kind": "linear", "p1": [0, 0], "p2": [10, 0], "d1": [0, 5],
         "d2": [10, 5], "tx": 5, "ty": 4, "text": "10"}]}, check_dimensions),
    "spline": ({"entities": [
        {"type": "polyline", "points": [[0, 0], [5, 5], [10, 0]], "curveKind": "smooth"}]},
        check_spline),
    "many": ({"entities": [{"type": "line", "points": [[i, 0], [i, 1]]} for i in range(70000)]},
             check_many),
}
CASES.update({name: (magnitude_document(v), magnitude_check(v)) for name, v in MAGNITUDES.items()})


# Curves: every document starts with a line from y -100 to y 100, so the y-up mirror (about the
# middle of the drawing's extent) is y -> -y whatever the curves reach.
REFERENCE = {"type": "line", "points": [[-5, -100], [-5, 100]]}
TOLERANCE = 0.001

CURVE_DOCS = {
    "bulged": {"entities": [
        REFERENCE,
        {"type": "polyline", "points": [[0, 0], [10, 0], [10, 10], [20, 15]],
         "bulges": [0.5, -1, 2.5]},
        {"type": "polyline", "points": [[30, 0], [40, 0]], "bulges": [1, 1], "closed": True},
        {"type": "polyline", "points": [[50, 0], [60, 0], [60, 10], [50, 0]],
         "bulges": [0, -0.4, 0.3]},
        {"type": "polyline", "points": [[70, 0], [80, 5], [90, 0]], "bulges": [-0.2, 0.7, -3],
         "closed": True},
    ]},
    "ellipses": {"entities": [
        REFERENCE,
        {"type": "ellipse", "cx": 10, "cy": 20, "rx": 8, "ry": 3},
        {"type": "ellipse", "cx": 40, "cy": -20, "rx": 2.5, "ry": 6},
    ]},
    "fills": {"entities": [
        REFERENCE,
        {"type": "fillarea", "points": [[0, 0], [10, 0], [5, 8]]},
        {"type": "fillarea", "points": [[20, 0], [30, 0], [30, 10], [20, 10], [20, 0]]},
    ]},
}

CURVE_OPTIONS = {"down": [], "up": ["--y-up"], "down_native": ["--native-curves"],
                 "up_native": ["--y-up", "--native-curves"]}


def near(a, b):
    return math.dist(a, b) <= TOLERANCE


def doc_arc_mid(a, b, bulge):
    """The middle of a segment as the document reads its bulge: m + b (dy, -dx) / 2."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    return ((a[0] + b[0]) / 2 + bulge * dy / 2, (a[1] + b[1]) / 2 - bulge * dx / 2)


def ezdxf_arc_mid(a, b, bulge):
    """The middle of an LWPOLYLINE segment as ezdxf reads its bulge."""
    if bulge == 0:
        return ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
    center, start, end, radius = bulge_to_arc(a, b, bulge)
    if end < start:
        end += 2 * math.pi
    mid = (start + end) / 2
    return (center.x + radius * math.cos(mid), center.y + radius * math.sin(mid))


def check_lwpolyline(entity, e, flip):
    """Vertices, closed flag and every segment's middle (arcs included) of the document's
    polyline or fill outline, mirrored by flip."""
    assert entity.dxftype() == "LWPOLYLINE", entity.dxftype()
    pts = [tuple(p[:2]) for p in e["points"]]
    n = len(pts)
    closed = bool(e.get("closed"))
    bulges = list(e.get("bulges", [])) + [0] * n
    segments = [(pts[i], pts[i + 1], bulges[i]) for i in range(n - 1)]
    if n >= 3 and pts[0] == pts[-1]:
        pts.pop()
        closed = True
    elif closed or e["type"] == "fillarea":
        closed = closed or n >= 3
        if closed:
            segments.append((pts[-1], pts[0], bulges[n - 1] if e.get("closed") else 0))
    got = entity.get_points("xyb")
    assert entity.closed == closed, (entity.closed, closed)
    assert len(got) == len(pts), (len(got), len(pts))
    for (x, y, _), p in zip(got, pts):
        assert near((x, y), flip(p)), ((x, y), flip(p))
    got_segments = [(got[i], got[(i + 1) % len(got)]) for i in range(len(got) - (0 if closed else 1))]
    assert len(got_segments) == len(segments)
    for (ga, gb), (a, b, bulge) in zip(got_segments, segments):
        want = flip(doc_arc_mid(a, b, bulge))
        have = ezdxf_arc_mid(ga[:2], gb[:2], ga[2])
        assert near(have, want), (a, b, bulge, have, want)


def on_ellipse(p, e, flip):
    x, y = flip(p)
    cx, cy, rx, ry = e["cx"], e["cy"], abs(e["rx"]), abs(e["ry"])
    # distance off the curve, to first order: the implicit function over its gradient
    u, v = (x - cx) / rx, (y - cy) / ry
    f = u * u + v * v - 1
    grad = 2 * math.hypot(u / rx, v / ry)
    return abs(f) / grad <= TOLERANCE


def check_curve_doc(name, doc, msp, y_up, native):
    flip = (lambda p: (p[0], -p[1])) if y_up else (lambda p: (p[0], p[1]))
    entities = list(msp)
    assert entities[0].dxftype() == "LINE"
    rest = entities[1:]
    for e in doc["entities"][1:]:
        if e["type"] == "polyline":
            check_lwpolyline(rest.pop(0), e, flip)
        elif e["type"] == "fillarea" and native:
            check_lwpolyline(rest.pop(0), e, flip)
        elif e["type"] == "fillarea":
            sides = len(e["points"]) - (1 if e["points"][0] == e["points"][-1] else 0)
            lines, rest = rest[:sides], rest[sides:]
            assert [l.dxftype() for l in lines] == ["LINE"] * sides
        elif e["type"] == "ellipse" and native:
            ellipse = rest.pop(0)
            assert ellipse.dxftype() == "ELLIPSE", ellipse.dxftype()
            points = list(ellipse.vertices([2 * math.pi * i / 64 for i in range(64)]))
            assert all(on_ellipse((p.x, p.y), e, flip) for p in points)
            box = bbox.extents([ellipse])
            lo, hi = flip((e["cx"] - abs(e["rx"]), e["cy"] - abs(e["ry"]))), \
                flip((e["cx"] + abs(e["rx"]), e["cy"] + abs(e["ry"])))
            want = (min(lo[0], hi[0]), min(lo[1], hi[1]), max(lo[0], hi[0]), max(lo[1], hi[1]))
            have = (box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y)
            assert all(abs(h - w) <= TOLERANCE for h, w in zip(have, want)), (have, want)
            # a closed curve: it runs through the whole parameter range
            assert abs((ellipse.dxf.end_param - ellipse.dxf.start_param) - 2 * math.pi) < 1e-9
        elif e["type"] == "ellipse":
            lines, rest = rest[:96], rest[96:]
            assert [l.dxftype() for l in lines] == ["LINE"] * 96
            assert all(on_ellipse((l.dxf.end.x, l.dxf.end.y), e, flip) for l in lines)
    assert not rest, [r.dxftype() for r in rest]


def read_audited(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    problems = [e.message for e in auditor.errors] + [f.message for f in auditor.fixes]
    assert not problems, problems
    return doc


def check_curves(tool, tmp):
    failures = 0
    (tmp / "curves.json").write_text(json.dumps(CURVE_DOCS))
    for option_name, flags in CURVE_OPTIONS.items():
        out = tmp / f"curves_{option_name}"
        subprocess.run([tool, "dxf", str(tmp / "curves.json"), str(out), *flags], check=True)
        for name, doc in CURVE_DOCS.items():
            try:
                dxf = read_audited(out / f"{name}.dxf")
                check_curve_doc(name, doc, dxf.modelspace(), "--y-up" in flags,
                                "--native-curves" in flags)
            except Exception as exc:
                failures += 1
                print(f"FAIL curves {option_name} {name}: {exc!r}")
            else:
                print(f"ok   curves {option_name} {name}")
    return failures


def named_layers(*names, used=None):
    """A document with one layer per name and a line on each layer whose index is in used."""
    used = range(len(names)) if used is None else used
    return {
        "layers": [{"id": f"L{i}", "name": n, "visible": True, "printable": True}
                   for i, n in enumerate(names)],
        "entities": [{"type": "line", "layer": f"L{i}", "points": [[0, i], [10, i]]}
                     for i in used],
    }


# With "--layer-names" ezdxf must read every name back exactly as the table lists it (and the
# entities on it), with the code page the file declares.
LAYER_NAME_DOCS = {
    "japanese": (named_layers("外形線", "切断", "彫刻・マーキング"),
                 ["外形線", "切断", "彫刻・マーキング"], "ANSI_932"),
    "refused": (named_layers('a<b>c/d\\e"f:g;h?i*j|k=l`m', "  Cut  "),
                ["a_b_c_d_e_f_g_h_i_j_k_l_m", "Cut"], "ANSI_1252"),
    "collisions": (named_layers("外形線", "外形線", "cut", "Cut", "Cut_2"),
                   ["外形線", "外形線_2", "cut", "Cut_2", "Cut_2_2"], "ANSI_932"),
    "empty": (named_layers("Schnitt", "leer", "Gravur €", used=[0, 2]),
              ["Schnitt", "Gravur €"], "ANSI_1252"),
}


def check_layer_name_docs(tool, tmp):
    failures = 0
    (tmp / "names.json").write_text(
        json.dumps({name: doc for name, (doc, _, _) in LAYER_NAME_DOCS.items()},
                   ensure_ascii=False), encoding="utf-8")
    out = tmp / "out_names"
    subprocess.run([tool, "dxf", str(tmp / "names.json"), str(out), "--layer-names"], check=True)
    for name, (doc, want, code_page) in LAYER_NAME_DOCS.items():
        try:
            dxf = read_audited(out / f"{name}.dxf")
            assert dxf.header["$DWGCODEPAGE"] == code_page, dxf.header["$DWGCODEPAGE"]
            assert layer_names(dxf) == ["0", *want], layer_names(dxf)
            assert [e.dxf.layer for e in dxf.modelspace()] == want, \
                [e.dxf.layer for e in dxf.modelspace()]
        except Exception as exc:
            failures += 1
            print(f"FAIL layer names {name}: {exc!r}")
        else:
            print(f"ok   layer names {name}")
    return failures


def main():
    tool = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        (tmp / "documents.json").write_text(
            json.dumps({name: doc for name, (doc, _) in CASES.items()}, ensure_ascii=False),
            encoding="utf-8")
        subprocess.run([tool, "dxf", str(tmp / "documents.json"), str(tmp / "out")], check=True)
        for name, (_, check) in CASES.items():
            try:
                doc = ezdxf.readfile(tmp / "out" / f"{name}.dxf")
                auditor = doc.audit()
                problems = [e.message for e in auditor.errors] + [f.message for f in auditor.fixes]
                assert not problems, problems
                assert doc.dxfversion == "AC1015", doc.dxfversion
                assert doc.header["$INSUNITS"] == 4
                assert doc.header["$MEASUREMENT"] == 1
                check(doc, doc.modelspace())
            except Exception as exc:  # report every case, not only the first
                failures += 1
                print(f"FAIL {name}: {exc!r}")
            else:
                print(f"ok   {name}")
        (tmp / "magnitudes.json").write_text(json.dumps(
            {**{name: magnitude_document(v) for name, v in MAGNITUDES.items()}, **REFUSED}))
        for fmt in ("svg", "dxf"):
            out = tmp / f"out_{fmt}"
            subprocess.run([tool, fmt, str(tmp / "magnitudes.json"), str(out)], check=True)
            for name, v in MAGNITUDES.items():
                try:
                    if fmt == "svg":
                        magnitude_svg_check(ET.parse(out / f"{name}.svg").getroot(), v)
                    else:
                        assert not (out / f"{name}.error").exists()
                except Exception as exc:
                    failures += 1
                    print(f"FAIL {fmt} {name}: {exc!r}")
                else:
                    print(f"ok   {fmt} {name}")
        failures += check_curves(tool, tmp)
        failures += check_layer_name_docs(tool, tmp)
        for name in REFUSED:
            error = tmp / "out_dxf" / f"{name}.error"
            if error.exists() and "out of the range" in error.read_text() and \
                    not (tmp / "out_dxf" / f"{name}.dxf").exists():
                print(f"ok   refused {name}")
            else:
                failures += 1
                print(f"FAIL refused {name}: not refused with a clear text")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
