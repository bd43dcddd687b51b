// libnest2d (Debian's libnest2d-dev) on the nesting benchmarks' jobs, as the baseline our
// nester is compared with: the same parts, sheets, gap and time budget.  Prints one line per
// job: parts placed, sheets, parts and material share of the first sheet, seconds.  Holes are
// given as holes; libnest2d never places a part inside another.
#include "nest_jobs.h"
#include "nest_libnest2d_placer.h"

#include <cstdio>
#include <vector>

namespace {

using namespace quorlin;

bench::PlainPolygon plain(const laser_prep::Polygon& polygon) {
  bench::PlainPolygon out;
  for (const auto& p : polygon) out.emplace_back(p.x, p.y);
  return out;
}

void run(const char* name, const std::vector<laser_prep::NestPart>& parts, double w, double h,
         double gap, double seconds) {
  std::vector<bench::PlainPart> plain_parts;
  for (const auto& part : parts)
    for (int c = 0; c < part.copies; ++c) {
      bench::PlainPart p{plain(part.outline), {}, laser_prep::part_area_mm2(part)};
      for (const auto& hole : part.holes) p.holes.push_back(plain(hole));
      plain_parts.push_back(std::move(p));
    }
  bench::PlainNestResult r = bench::nest_with_libnest2d(plain_parts, w, h, gap, seconds);
  std::printf("%s: placed %d of %zu, sheets %zu, first sheet %d parts, %.4f of its area, %.2f s\n",
              name, r.placed, plain_parts.size(), r.sheets, r.first_sheet_parts,
              r.first_sheet_area_mm2 / (w * h), r.seconds);
  std::fflush(stdout);
}

}  // namespace

int main() {
  using laser_prep::NestPart;
  using laser_prep::RotationLimit;
  run("100 rectangles 30 x 20 on 300 x 200",
      {NestPart{bench::rectangle(0, 0, 30, 20), {}, RotationLimit::as_options, 100}}, 300, 200, 0,
      60);
  run("50 L shapes on 300 x 200",
      {NestPart{{{0, 0}, {40, 0}, {40, 20}, {20, 20}, {20, 40}, {0, 40}},
                {},
                RotationLimit::as_options,
                50}},
      300, 200, 0, 60);
  run("200 mixed parts on 420 x 380, 10 s", bench::mixed_parts(200), 420, 380, 0, 10);
  run("laser set (54 parts) on 400 x 300, gap 2, 10 s", bench::laser_set(), 400, 300, 2, 10);
  return 0;
}
