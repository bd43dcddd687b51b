"""The arc plate the DXF arc checks and the cut-time benchmark share: a 120 x 80 mm plate with
the features a laser user draws with arcs, written with ezdxf (R8 corner fillets as ARCs between
LINEs, two 30 x 8 mm obround slots and a rounded window as bulged LWPOLYLINEs, four 6 mm holes as
CIRCLEs), in millimetres.
"""

import math

import ezdxf


def write_plate(path):
    """A plate with the features a laser user draws with arcs."""
    doc = ezdxf.new("R2000")
    doc.header["$INSUNITS"] = 4
    msp = doc.modelspace()
    w, h, r = 120.0, 80.0, 8.0
    for a, b in [((r, 0), (w - r, 0)), ((w, r), (w, h - r)), ((w - r, h), (r, h)),
                 ((0, h - r), (0, r))]:
        msp.add_line(a, b)
    for center, start in [((w - r, r), 270), ((w - r, h - r), 0), ((r, h - r), 90),
                          ((r, r), 180)]:
        msp.add_arc(center, r, start, start + 90)
    for y in (20.0, 60.0):
        # A 30 x 8 mm obround: two straight sides and two half circles (bulge 1).
        msp.add_lwpolyline([(15, y - 4, 0), (41, y - 4, 1), (41, y + 4, 0), (15, y + 4, 1)],
                           format="xyb", close=True)
    q = math.tan(math.pi / 8)
    # A 40 x 30 mm window with R3 corners.
    x0, y0, x1, y1, c = 60.0, 25.0, 100.0, 55.0, 3.0
    msp.add_lwpolyline([(x0 + c, y0, 0), (x1 - c, y0, q), (x1, y0 + c, 0), (x1, y1 - c, q),
                        (x1 - c, y1, 0), (x0 + c, y1, q), (x0, y1 - c, 0), (x0, y0 + c, q)],
                       format="xyb", close=True)
    for x, y in [(8, 40), (112, 40), (60, 8), (60, 72)]:
        msp.add_circle((x, y), 3.0)
    doc.saveas(path)
