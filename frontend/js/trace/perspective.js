// Perspective arithmetic of the correction panel: the projective map between
// the four picked corners and the corrected rectangle, and the corrected
// image's size, worked out the way the service does so that points picked on
// the photo can be carried into the corrected image before it exists.  No DOM.

export const CORNER_NAMES = ['TL', 'TR', 'BR', 'BL'];

// Nearest integer, an exact half going to the even one.
export function roundHalfEven(v) {
  const f = Math.floor(v);
  const diff = v - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  return f % 2 === 0 ? f : f + 1;
}

// Gauss-Jordan elimination with partial pivoting; throws on a singular system.
function solve(rows, rhs) {
  const n = rows.length;
  const m = rows.map((r, i) => [...r, rhs[i]]);
  for (let col = 0; col < n; col++) {
    let pivot = col;
    for (let r = col + 1; r < n; r++) if (Math.abs(m[r][col]) > Math.abs(m[pivot][col])) pivot = r;
    if (Math.abs(m[pivot][col]) < 1e-12) throw new Error('degenerate corners');
    [m[col], m[pivot]] = [m[pivot], m[col]];
    const p = m[col][col];
    for (let k = col; k <= n; k++) m[col][k] /= p;
    for (let r = 0; r < n; r++) {
      if (r === col || m[r][col] === 0) continue;
      const f = m[r][col];
      for (let k = col; k <= n; k++) m[r][k] -= f * m[col][k];
    }
  }
  return m.map((r) => r[n]);
}

// Coefficients [a..h] of the map taking each src point to the dst point at the same position.
export function computeHomography(src, dst) {
  if (src.length !== 4 || dst.length !== 4) throw new Error('four point pairs are needed');
  const rows = [],
    rhs = [];
  for (let i = 0; i < 4; i++) {
    const [x, y] = src[i],
      [X, Y] = dst[i];
    rows.push([x, y, 1, 0, 0, 0, -x * X, -y * X]);
    rhs.push(X);
    rows.push([0, 0, 0, x, y, 1, -x * Y, -y * Y]);
    rhs.push(Y);
  }
  return solve(rows, rhs);
}

export function applyHomography(h, [x, y]) {
  const [a, b, c, d, e, f, g, k] = h;
  let w = g * x + k * y + 1;
  if (Math.abs(w) < 1e-9) w = w < 0 ? -1e-9 : 1e-9;
  return [(a * x + b * y + c) / w, (d * x + e * y + f) / w];
}

export function suggestOutputSize(corners) {
  const len = (p, q) => Math.hypot(q[0] - p[0], q[1] - p[1]);
  const [tl, tr, br, bl] = corners;
  const w = Math.max(len(tl, tr), len(bl, br));
  const h = Math.max(len(tl, bl), len(tr, br));
  return [Math.max(1, roundHalfEven(w)), Math.max(1, roundHalfEven(h))];
}

const numeric = (v) => (v === null || v === undefined || v === '' ? null : Number(v));

// Size of the corrected image and its scale, from the corners and the entered
// real size and pixels per millimetre: { width, height, scale } (scale null without a real size).
export function plannedOutput(corners, { realWidthMm, realHeightMm, pxPerMm } = {}) {
  let ppm = numeric(pxPerMm);
  if (ppm === null || ppm === 0 || Number.isNaN(ppm)) ppm = 10;
  const rw = numeric(realWidthMm),
    rh = numeric(realHeightMm);
  if (rw && rh && Number.isFinite(rw) && Number.isFinite(rh) && ppm > 0) {
    return {
      width: Math.max(1, roundHalfEven(rw * ppm)),
      height: Math.max(1, roundHalfEven(rh * ppm)),
      scale: 1 / ppm,
    };
  }
  const [width, height] = suggestOutputSize(corners);
  return { width, height, scale: null };
}

// The map from photo pixels to corrected-image pixels for these corners and output size.
export function photoToCorrected(corners, width, height) {
  return computeHomography(corners, [
    [0, 0],
    [width, 0],
    [width, height],
    [0, height],
  ]);
}
