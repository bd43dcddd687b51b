"""Rectangular array: copies the selected entities in rows and columns.

The selection stays where it is and counts as the copy in the first row and column; every
other copy is shifted by whole multiples of the column and row pitch (x to the right, y
downwards, in millimetres).
"""

import copy
import math

PLUGIN_META = {
    "name": "矩形配列",
    "name_en": "Rectangular array",
    "description": "選択した図形を行と列に並べてコピーします。",
    "description_en": "Copies the selected shapes in rows and columns.",
    "version": "1.0",
    "params": [
        {"name": "columns", "label": "列数", "label_en": "Columns", "type": "integer", "default": 3},
        {"name": "rows", "label": "行数", "label_en": "Rows", "type": "integer", "default": 2},
        {"name": "pitch_x", "label": "列の間隔 (mm)", "label_en": "Column pitch (mm)", "type": "number", "default": 20.0},
        {"name": "pitch_y", "label": "行の間隔 (mm)", "label_en": "Row pitch (mm)", "type": "number", "default": 20.0},
    ],
}

DEFAULTS = {p["name"]: p["default"] for p in PLUGIN_META["params"]}

# Bounds that keep a run small: copies in all, entities added in all, and the pitch.
MAX_COPIES = 10000
MAX_ADDED_ENTITIES = 100000
MAX_PITCH_MM = 100000.0

# Fields holding one point, and fields holding a list of points.
POINT_FIELDS = ("start", "end", "center", "edge", "p1", "p2", "d1", "d2",
                "measureP1", "measureP2", "leaderStart", "leaderEnd")
POINT_LIST_FIELDS = ("points",)
# Pairs of scalar coordinates.
XY_FIELDS = (("x", "y"), ("cx", "cy"), ("tx", "ty"))


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def shift_point(point, dx, dy):
    if isinstance(point, list) and len(point) >= 2 and is_number(point[0]) and is_number(point[1]):
        return [point[0] + dx, point[1] + dy] + point[2:]
    return point


def shifted(entity, dx, dy):
    moved = copy.deepcopy(entity)
    for key in POINT_FIELDS:
        if key in moved:
            moved[key] = shift_point(moved[key], dx, dy)
    for key in POINT_LIST_FIELDS:
        if isinstance(moved.get(key), list):
            moved[key] = [shift_point(p, dx, dy) for p in moved[key]]
    for kx, ky in XY_FIELDS:
        if is_number(moved.get(kx)):
            moved[kx] = moved[kx] + dx
        if is_number(moved.get(ky)):
            moved[ky] = moved[ky] + dy
    return moved


def read_params(params):
    columns = params.get("columns", DEFAULTS["columns"])
    rows = params.get("rows", DEFAULTS["rows"])
    pitch_x = params.get("pitch_x", DEFAULTS["pitch_x"])
    pitch_y = params.get("pitch_y", DEFAULTS["pitch_y"])
    if not all(is_number(v) for v in (columns, rows, pitch_x, pitch_y)):
        raise ValueError("列数・行数・間隔は数値で指定してください")
    if int(columns) != columns or int(rows) != rows or columns < 1 or rows < 1:
        raise ValueError("列数と行数は1以上の整数で指定してください")
    if columns * rows > MAX_COPIES:
        raise ValueError(f"コピーの数が多すぎます（{MAX_COPIES}個まで）")
    if abs(pitch_x) > MAX_PITCH_MM or abs(pitch_y) > MAX_PITCH_MM:
        raise ValueError(f"間隔は{MAX_PITCH_MM:g} mm以内で指定してください")
    return int(columns), int(rows), pitch_x, pitch_y


def run(payload):
    document = payload.get("document") or {}
    entities = [e for e in document.get("entities", []) if isinstance(e, dict)]
    selection = payload.get("selection") or []
    try:
        columns, rows, pitch_x, pitch_y = read_params(payload.get("params") or {})
    except ValueError as exc:
        return {"message": str(exc)}
    wanted = set(i for i in selection if isinstance(i, str))
    selected = [e for e in entities if e.get("id") in wanted]
    if not selected:
        return {"message": "コピーする図形を選択してください"}
    if (columns * rows - 1) * len(selected) > MAX_ADDED_ENTITIES:
        return {"message": f"追加される図形が多すぎます（{MAX_ADDED_ENTITIES}個まで）"}

    used = {e.get("id") for e in entities}
    added = []
    for row in range(rows):
        for column in range(columns):
            if row == 0 and column == 0:
                continue
            for entity in selected:
                moved = shifted(entity, column * pitch_x, row * pitch_y)
                base = f"{entity.get('id')}_r{row + 1}c{column + 1}"
                new_id, n = base, 2
                while new_id in used:
                    new_id = f"{base}_{n}"
                    n += 1
                used.add(new_id)
                moved["id"] = new_id
                added.append(moved)
    return {
        "add_entities": added,
        "message": f"{len(selected)}個の図形を{columns}列×{rows}行に配列しました（{len(added)}個追加）",
    }
