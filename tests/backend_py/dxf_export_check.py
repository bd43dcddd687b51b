"""Reads every DXF that the export writes for a table of documents with ezdxf: each file must
load, audit without errors or repairs, declare R2000 in millimetres, and hold the expected
entities on the expected layers at the expected coordinates.  Magnitude rows export huge values
as DXF and SVG: each must read back within 1e-15 relative, or be refused with a clear text."""

import json
import math
import subprocess
import sys
import tempfile
from pathlib import Path

import xml.etree.ElementTree as ET

import ezdxf
from ezdxf.lldxf.encoding import decode_dxf_unicode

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
