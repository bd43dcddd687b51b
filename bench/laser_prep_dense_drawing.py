#!/usr/bin/env python3
"""Writes a dense drawing for measuring laser preparation at scale: N short lines (0-2 mm in
each axis) scattered over a square of SIDE mm, as a .tresk document.

    bench/laser_prep_dense_drawing.py 450000 300 dense.tresk
    /usr/bin/time -v build/tools/tresk prep dense.tresk -o out.tresk --join 0.05 --dedupe 0.01 --order
"""
import json
import random
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: laser_prep_dense_drawing.py N SIDE_MM OUT.tresk")
    n, side, out = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    rng = random.Random(5)
    entities = []
    for i in range(n):
        x, y = rng.uniform(0, side), rng.uniform(0, side)
        end = [round(x + rng.uniform(-2, 2), 3), round(y + rng.uniform(-2, 2), 3)]
        entities.append({"id": "e%d" % i, "type": "line", "layer": "layer_01",
                         "lineWidth": 0.25, "points": [[round(x, 3), round(y, 3)], end]})
    layer = {"id": "layer_01", "name": "Layer 1", "visible": True, "printable": True,
             "locked": False}
    with open(out, "w") as f:
        json.dump({"version": 1, "layers": [layer], "entities": entities}, f)


if __name__ == "__main__":
    main()
