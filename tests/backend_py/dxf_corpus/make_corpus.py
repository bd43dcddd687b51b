"""Writes the small DXF corpus beside this script with ezdxf, an independent DXF writer.

The files are committed; dxf_corpus_check.py reads them as they are.  Run this only to
regenerate them (the bytes change with ezdxf's version, handles and time stamps):

    /usr/bin/python3 tests/backend_py/dxf_corpus/make_corpus.py

Every drawing keeps clear of text and points (the check measures geometry only) and stays
well under 20 KB.
"""

import math
from pathlib import Path

import ezdxf

HERE = Path(__file__).resolve().parent
MIRRORED = (0, 0, -1)


def new(version, insunits=4):
    # setup=False: no default styles or line types, which keeps the files small.
    doc = ezdxf.new(version, setup=False)
    if version != "R12":
        doc.header["$INSUNITS"] = insunits
    return doc


def r12_polylines():
    """R12: LINE, CIRCLE, ARC and old-style POLYLINE/VERTEX with bulges, no LWPOLYLINE."""
    doc = new("R12")
    msp = doc.modelspace()
    msp.add_line((0, 0), (120, 0))
    msp.add_line((120, 0), (120, 60))
    msp.add_circle((30, 30), 12)
    msp.add_arc((90, 30), 15, 30, 240)
    # A closed slot: two straight sides joined by half circles (bulge 1); its right end
    # reaches past the lines, so the box shows whether the bulge is drawn.
    slot = msp.add_polyline2d([(80, 70), (130, 70), (130, 80), (80, 80)], close=True)
    for vertex, bulge in zip(slot.vertices, (0, 1, 0, 1)):
        vertex.dxf.bulge = bulge
    return doc


def r2000_plate():
    """R2000: LWPOLYLINE with a bulge, holes, a rotated ELLIPSE arc."""
    doc = new("R2000")
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0, 0), (150, 0, 0), (150, 80, 0.5), (100, 100, 0), (0, 100, 0)],
                       format="xyb", close=True)
    for x in (20, 130):
        msp.add_circle((x, 20), 5)
    # The arc sets the right edge; the full ellipse would reach 2.6 further.
    msp.add_ellipse((190, 50), major_axis=(25, 10), ratio=0.4,
                    start_param=0.3, end_param=2.8)
    return doc


def r2018_bracket():
    """R2018: a block inserted scaled and rotated, beside model-space geometry."""
    doc = new("R2018")
    block = doc.blocks.new("HOLE_PAIR")
    block.add_circle((0, 0), 4)
    block.add_circle((30, 0), 4)
    block.add_line((0, -6), (30, -6))
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0), (200, 0), (200, 40), (40, 40), (40, 140), (0, 140)], close=True)
    # Each insert sets an edge of the box: the scaled one the right, the turned one the top.
    msp.add_blockref("HOLE_PAIR", (180, 50), dxfattribs={"xscale": 1.5, "yscale": 1.5})
    msp.add_blockref("HOLE_PAIR", (20, 130), dxfattribs={"rotation": 90})
    msp.add_arc((200, 20), 20, -90, 90)
    return doc


def inches():
    """$INSUNITS 1: a 6 x 4 inch plate with a hole and a rounded corner, in inches."""
    doc = new("R2000", insunits=1)
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0, 0), (6, 0, 0), (6, 3.5, 0), (5.5, 4, 0), (0, 4, 0)],
                       format="xyb", close=True)
    msp.add_circle((1.5, 2), 0.75)
    msp.add_arc((5.5, 3.5), 0.5, 0, 90)
    msp.add_line((3, 0.5), (5, 0.5))
    return doc


def mirrored_extrusion():
    """ARC, CIRCLE and LWPOLYLINE with extrusion (0,0,-1): their OCS x axis points along
    the world's -x, as CAD programs write mirrored geometry."""
    doc = new("R2000")
    msp = doc.modelspace()
    # In this OCS a point (x, y) lies at (-x, y) in the world and angles turn the other way.
    # Each shape sets an edge of the box: the arc the left one (its angles mirrored reach
    # 7.5 further than unmirrored), the circle the bottom, the polyline the right and, by
    # its outward bulge on the top side, the top (an unflipped bulge would dip inwards).
    msp.add_arc((150, 20), 15, 0, 120, dxfattribs={"extrusion": MIRRORED})
    msp.add_circle((100, 5), 10, dxfattribs={"extrusion": MIRRORED})
    msp.add_lwpolyline([(10, 50, 0), (70, 50, 0), (70, 90, 0.4), (10, 90, 0)], format="xyb",
                       close=True, dxfattribs={"extrusion": MIRRORED})
    return doc


def full_ellipse():
    """A full rotated ELLIPSE whose end parameter is 6.28318530718, a rounded 2 pi as
    writers put it, beside a half ellipse for contrast."""
    doc = new("R2000")
    msp = doc.modelspace()
    full = msp.add_ellipse((80, 60), major_axis=(50 * math.cos(0.5), 50 * math.sin(0.5)),
                           ratio=0.5, start_param=0, end_param=math.tau)
    full.dxf.end_param = 6.28318530718
    msp.add_ellipse((200, 60), major_axis=(0, 30), ratio=0.6, start_param=0, end_param=math.pi)
    return doc


def spline():
    """A cubic SPLINE by control points, open, with a closing LINE."""
    doc = new("R2000")
    msp = doc.modelspace()
    points = [(0, 0), (30, 60), (70, -20), (110, 50), (150, 10)]
    msp.add_open_spline(points, degree=3)
    msp.add_line((0, 0), (150, 10))
    return doc


CORPUS = {
    "r12_polylines.dxf": r12_polylines,
    "r2000_plate.dxf": r2000_plate,
    "r2018_bracket.dxf": r2018_bracket,
    "insunits_inches.dxf": inches,
    "mirrored_extrusion.dxf": mirrored_extrusion,
    "full_ellipse.dxf": full_ellipse,
    "spline.dxf": spline,
}


def main():
    for name, build in CORPUS.items():
        path = HERE / name
        build().saveas(path)
        print(f"{path.name}: {path.stat().st_size} bytes")


if __name__ == "__main__":
    main()
