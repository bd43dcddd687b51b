"""Finger-joint box: the six panels of a closed box, cut from sheet material.

Every edge of the box is a finger joint; the fingers of two meeting panels interlock, and each
corner cube of material belongs to the front or back panel.  The panels come back as closed
polylines laid out side by side, grown by half the kerf so the parts keep their size after the
laser has burnt away its line.
"""

import math

PLUGIN_META = {
    "name": "指継ぎの箱",
    "name_en": "Finger-joint box",
    "description": "内寸と板厚から、指継ぎで組む箱の6枚のパネルを作ります。",
    "description_en": "Makes the six panels of a finger-jointed box from its inner size and the board thickness.",
    "version": "1.0",
    "params": [
        {"name": "inner_width", "label": "内寸 幅 (mm)", "label_en": "Inner width (mm)", "type": "number", "default": 100.0},
        {"name": "inner_depth", "label": "内寸 奥行 (mm)", "label_en": "Inner depth (mm)", "type": "number", "default": 60.0},
        {"name": "inner_height", "label": "内寸 高さ (mm)", "label_en": "Inner height (mm)", "type": "number", "default": 40.0},
        {"name": "thickness", "label": "板厚 (mm)", "label_en": "Board thickness (mm)", "type": "number", "default": 3.0},
        {"name": "kerf", "label": "カーフ幅 (mm)", "label_en": "Kerf (mm)", "type": "number", "default": 0.1},
        {"name": "finger_width", "label": "指の幅の目安 (mm)", "label_en": "Finger width, about (mm)", "type": "number", "default": 10.0},
        {"name": "gap", "label": "パネルの間隔 (mm)", "label_en": "Gap between panels (mm)", "type": "number", "default": 5.0},
        {"name": "layer", "label": "レイヤー", "label_en": "Layer", "type": "layer", "default": "layer_01"},
    ],
}

DEFAULTS = {p["name"]: p["default"] for p in PLUGIN_META["params"]}
ORIGIN = (10.0, 10.0)

# Bounds that keep a run small (the work grows with the fingers of two edges multiplied) and
# every coordinate sane.
MAX_SIZE_MM = 10000.0
MAX_FINGERS_PER_EDGE = 200


def finger_count(length, finger_width):
    """Odd number of equal segments along an edge (at least 3), as near the wanted width as
    the odd count allows without going below it."""
    n = int(length // finger_width)
    if n % 2 == 0:
        n -= 1
    return max(n, 3)


def side_pattern(count, owns_even):
    return [(i % 2 == 0) == owns_even for i in range(count)]


def panel_cells(nu, nv, top, bottom, left, right, corners):
    """Occupancy of the panel's grid: interior, four border strips and four corner squares."""
    cells = [[False] * (nu + 2) for _ in range(nv + 2)]
    for j in range(1, nv + 1):
        for i in range(1, nu + 1):
            cells[j][i] = True
    for i in range(nu):
        cells[0][i + 1] = top[i]
        cells[nv + 1][i + 1] = bottom[i]
    for j in range(nv):
        cells[j + 1][0] = left[j]
        cells[j + 1][nu + 1] = right[j]
    for j, i in ((0, 0), (0, nu + 1), (nv + 1, 0), (nv + 1, nu + 1)):
        cells[j][i] = corners
    return cells


def outline(cells, us, vs):
    """Clockwise outline (x right, y down) of the one region of occupied cells, with the
    grid coordinates us and vs, as a list of corner points without repeats."""
    rows, cols = len(cells), len(cells[0])

    def filled(j, i):
        return 0 <= j < rows and 0 <= i < cols and cells[j][i]

    # Directed boundary edges between grid nodes, material on the right-hand side.
    nxt = {}
    for j in range(rows):
        for i in range(cols):
            if not cells[j][i]:
                continue
            if not filled(j - 1, i):
                nxt[(i, j)] = (i + 1, j)
            if not filled(j, i + 1):
                nxt[(i + 1, j)] = (i + 1, j + 1)
            if not filled(j + 1, i):
                nxt[(i + 1, j + 1)] = (i, j + 1)
            if not filled(j, i - 1):
                nxt[(i, j + 1)] = (i, j)
    start = min(nxt, key=lambda node: (node[1], node[0]))
    nodes = [start]
    node = nxt[start]
    while node != start:
        nodes.append(node)
        node = nxt[node]
    points = [(us[i], vs[j]) for i, j in nodes]
    # Keep corners only.
    corners = []
    count = len(points)
    for k in range(count):
        prev, cur, following = points[k - 1], points[k], points[(k + 1) % count]
        if (prev[0] == cur[0] == following[0]) or (prev[1] == cur[1] == following[1]):
            continue
        corners.append(cur)
    return corners


def grow(points, amount):
    """Moves every edge of a clockwise rectilinear outline outwards by amount."""
    if amount == 0:
        return list(points)
    count = len(points)
    grown = []
    for k in range(count):
        prev, cur, following = points[k - 1], points[k], points[(k + 1) % count]
        normals = []
        for a, b in ((prev, cur), (cur, following)):
            dx, dy = b[0] - a[0], b[1] - a[1]
            length = abs(dx) + abs(dy)
            # Clockwise on screen (y down): the outside lies to the left of the direction.
            normals.append((dy / length, -dx / length))
        grown.append((cur[0] + (normals[0][0] + normals[1][0]) * amount,
                      cur[1] + (normals[0][1] + normals[1][1]) * amount))
    return grown


def breakpoints(length, thickness, count):
    step = (length - 2 * thickness) / count
    return [0.0] + [thickness + step * i for i in range(count + 1)] + [length]


def box_panels(w, d, h, t, finger_width):
    """The six panels as (name, outline) in panel coordinates, before kerf and layout."""
    x_len, y_len, z_len = w + 2 * t, d + 2 * t, h + 2 * t
    nx, ny, nz = finger_count(w, finger_width), finger_count(d, finger_width), finger_count(h, finger_width)
    xs, ys, zs = breakpoints(x_len, t, nx), breakpoints(y_len, t, ny), breakpoints(z_len, t, nz)
    panels = []
    # Bottom and top (x by y): the odd fingers of every edge, no corners.
    for name in ("bottom", "top"):
        cells = panel_cells(nx, ny, side_pattern(nx, False), side_pattern(nx, False),
                            side_pattern(ny, False), side_pattern(ny, False), False)
        panels.append((name, outline(cells, xs, ys)))
    # Front and back (x by z): the even fingers of every edge and the corner cubes.
    for name in ("front", "back"):
        cells = panel_cells(nx, nz, side_pattern(nx, True), side_pattern(nx, True),
                            side_pattern(nz, True), side_pattern(nz, True), True)
        panels.append((name, outline(cells, xs, zs)))
    # Left and right (y by z): even fingers against top and bottom, odd against front and back.
    for name in ("left", "right"):
        cells = panel_cells(ny, nz, side_pattern(ny, True), side_pattern(ny, True),
                            side_pattern(nz, False), side_pattern(nz, False), False)
        panels.append((name, outline(cells, ys, zs)))
    return panels


def number(params, key):
    value = params.get(key, DEFAULTS[key])
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        try:
            value = float(value)
        except (TypeError, ValueError):
            raise ValueError(f"{key} は数値で指定してください")
    return float(value)


def next_ids(document, prefix, count):
    used = {e.get("id") for e in (document or {}).get("entities", []) if isinstance(e, dict)}
    ids, n = [], 1
    while len(ids) < count:
        candidate = f"{prefix}_{n:05d}"
        if candidate not in used:
            ids.append(candidate)
        n += 1
    return ids


def run(payload):
    params = payload.get("params") or {}
    try:
        w, d, h = (number(params, k) for k in ("inner_width", "inner_depth", "inner_height"))
        t, kerf = number(params, "thickness"), number(params, "kerf")
        finger, gap = number(params, "finger_width"), number(params, "gap")
    except ValueError as exc:
        return {"message": str(exc)}
    if not all(math.isfinite(v) for v in (w, d, h, t, kerf, finger, gap)):
        return {"message": "寸法・板厚・指の幅・カーフ幅・間隔は有限の数値で指定してください"}
    if min(w, d, h, t, finger) <= 0 or kerf < 0 or gap < 0:
        return {"message": "寸法・板厚・指の幅は正の値、カーフ幅と間隔は0以上で指定してください"}
    if max(w, d, h, t, finger, gap) > MAX_SIZE_MM:
        return {"message": f"寸法・板厚・指の幅・間隔は{MAX_SIZE_MM:g} mm以下で指定してください"}
    if kerf >= t:
        return {"message": "カーフ幅は板厚より小さくしてください"}
    if max(w, d, h) / finger > MAX_FINGERS_PER_EDGE:
        return {"message": f"指の幅が小さすぎます（1辺あたり{MAX_FINGERS_PER_EDGE}本まで）"}
    layer = str(params.get("layer") or DEFAULTS["layer"])

    panels = box_panels(w, d, h, t, finger)
    # Two panels per row: bottom/top, front/back, left/right.
    entities = []
    ids = next_ids(payload.get("document"), "fingerbox", len(panels))
    y = ORIGIN[1]
    for row in range(3):
        x = ORIGIN[0]
        row_height = 0.0
        for name, points in panels[2 * row:2 * row + 2]:
            grown = grow(points, kerf / 2)
            min_x = min(p[0] for p in grown)
            min_y = min(p[1] for p in grown)
            placed = [[round(px - min_x + x, 6), round(py - min_y + y, 6)] for px, py in grown]
            placed.append(list(placed[0]))
            width = max(p[0] for p in grown) - min_x
            height = max(p[1] for p in grown) - min_y
            entities.append({
                "id": ids[len(entities)],
                "type": "polyline",
                "layer": layer,
                "color": "#000000",
                "fill": "none",
                "lineWidth": 0.25,
                "lineType": "solid",
                "dasharray": "",
                "points": placed,
                "closed": True,
                "panel": name,
            })
            x += width + gap
            row_height = max(row_height, height)
        y += row_height + gap
    outer = f"{w + 2 * t:g}×{d + 2 * t:g}×{h + 2 * t:g}"
    return {
        "add_entities": entities,
        "message": f"箱のパネル6枚を追加しました（外寸 {outer} mm、板厚 {t:g} mm）",
    }
