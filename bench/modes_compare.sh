#!/usr/bin/env bash
# Colour and centerline tracing side by side with their yardsticks, on 12-megapixel images
# drawn here with ImageMagick:
#   colour trace of a flat-colour logo (color_count 8)  vs  vtracer (@neplex/vectorizer, defaults)
#   centerline trace of a line drawing                  vs  scikit-image skeletonize alone
#                                                        and our outline trace of the same image
# Times are CPU seconds (user + system), the best of RUNS runs, because wall time on a shared
# machine says more about the neighbours than about the program; wall seconds are shown too.
# Usage: bench/modes_compare.sh [BUILD_DIR]   (RUNS=3 by default)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
tresk="$build/tools/tresk"
runs="${RUNS:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

[ -x "$tresk" ] || { echo "no $tresk: build the tresk target first" >&2; exit 1; }

convert -size 4000x3000 xc:white \
  -fill '#d62828' -draw 'circle 1000,1000 1000,300' \
  -fill '#1d3557' -draw 'rectangle 2000,400 3600,1400' \
  -fill '#2a9d8f' -draw 'polygon 400,2800 1400,1700 2400,2800' \
  -fill '#f4a261' -draw 'ellipse 3000,2200 700,500 0,360' \
  -fill '#000000' -draw 'polygon 2200,500 2400,1300 2600,500 2800,1300 3000,500 3000,600 2800,1350 2600,650 2400,1350 2200,600' \
  -fill '#d62828' -draw 'roundrectangle 2600,1700 3900,1900 40,40' \
  -fill white -draw 'circle 1000,1000 1000,700' -fill '#000000' -draw 'circle 1000,1000 1000,850' \
  -fill '#1d3557' -draw 'rectangle 100,100 300,2900' \
  "$work/logo.png"
convert -size 4000x3000 xc:white -fill none -stroke black -strokewidth 9 \
  -draw 'line 200,200 3800,300' -draw 'line 300,2800 3700,400' -draw 'circle 2000,1500 2000,700' \
  -draw 'bezier 200,1500 1000,500 1500,2500 2200,1000' -draw 'rectangle 500,500 1500,1200' \
  -draw 'ellipse 3000,2300 600,400 0,360' -strokewidth 5 \
  -draw 'polyline 100,2900 600,2000 1100,2900 1600,2000 2100,2900' \
  -strokewidth 14 -draw 'line 3500,600 3500,2900' -draw 'line 2500,2500 3900,2600' \
  "$work/lines.png"

# best_of LABEL COMMAND...: the run with the least CPU time; prints "cpu wall".
best_of() {
  local best_cpu="" best_wall=""
  for _ in $(seq "$runs"); do
    /usr/bin/time -o "$work/time.txt" -f '%U %S %e' "$@" >/dev/null 2>&1
    read -r user sys wall <"$work/time.txt"
    local cpu
    cpu="$(awk "BEGIN { printf \"%.2f\", $user + $sys }")"
    if [ -z "$best_cpu" ] || awk "BEGIN { exit !($cpu < $best_cpu) }"; then
      best_cpu="$cpu"
      best_wall="$wall"
    fi
  done
  echo "$best_cpu $best_wall"
}

ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
row() { printf '%-46s %8s %8s\n' "$1" "$2" "$3"; }
row "12 MP, best of $runs" "cpu s" "wall s"

read -r c w <<<"$(best_of "$tresk" trace "$work/logo.png" --set color_mode_enabled=true --set color_count=8 -o "$work/out.svg")"
row "colour trace, color_count 8" "$c" "$w"
colour_cpu="$c"

vendor="$build/bench-vendor"  # npm packages for the comparison, kept out of the source tree
if [ ! -d "$vendor/node_modules/@neplex/vectorizer" ] && command -v npm >/dev/null; then
  npm install --silent --prefix "$vendor" @neplex/vectorizer >/dev/null 2>&1 || true
fi
if [ -d "$vendor/node_modules/@neplex/vectorizer" ]; then
  cat >"$work/vtracer.js" <<JS
const { vectorizeSync } = require('$vendor/node_modules/@neplex/vectorizer');
require('fs').writeFileSync(process.argv[3], vectorizeSync(require('fs').readFileSync(process.argv[2])));
JS
  read -r c w <<<"$(best_of node "$work/vtracer.js" "$work/logo.png" "$work/vt.svg")"
  row "vtracer, default colour settings" "$c" "$w"
  row "  colour / vtracer (goal <= 0.5)" "$(ratio $colour_cpu $c)" ""
else
  row "vtracer: @neplex/vectorizer not installed" "-" "-"
fi

read -r c w <<<"$(best_of "$tresk" trace "$work/lines.png" --set trace_mode=centerline -o "$work/out.svg")"
row "centerline trace" "$c" "$w"
centerline_cpu="$c"
read -r c w <<<"$(best_of "$tresk" trace "$work/lines.png" -o "$work/out.svg")"
row "outline trace, same image" "$c" "$w"
row "  centerline / outline (goal <= 3)" "$(ratio $centerline_cpu $c)" ""

if /usr/bin/python3 -c 'import skimage' 2>/dev/null; then
  cat >"$work/skeleton.py" <<'PY'
import sys, time
from skimage import io
from skimage.morphology import skeletonize
img = io.imread(sys.argv[1])
if img.ndim == 3:
    img = 0.299 * img[..., 0] + 0.587 * img[..., 1] + 0.114 * img[..., 2]
mask = img <= 128
best = None
for _ in range(int(sys.argv[2])):
    c0, w0 = time.process_time(), time.perf_counter()
    skeletonize(mask)
    c, w = time.process_time() - c0, time.perf_counter() - w0
    if best is None or c < best[0]:
        best = (c, w)
print(f"{best[0]:.2f} {best[1]:.2f}")
PY
  read -r c w <<<"$(/usr/bin/python3 "$work/skeleton.py" "$work/lines.png" "$runs")"
  row "scikit-image skeletonize alone" "$c" "$w"
  row "  centerline / skeletonize (goal <= 1)" "$(ratio $centerline_cpu $c)" ""
else
  row "scikit-image: python3-skimage not installed" "-" "-"
fi
