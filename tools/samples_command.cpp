// `tresk samples OUT_DIR`: a fixed set of synthetic black-on-white drawings for tests and
// benchmarks.  Everything is drawn with anti-aliased edges from a seeded generator, so the
// files are identical on every run.  The two scan-like pages are also written as PBM, the
// one format every tracer in the benchmark reads.
#include "tools/command_table.h"

#include "common/file_io.h"
#include "common/vec2.h"
#include "image_trace/image_io.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace quorlin::tools {

namespace {

using image_trace::GrayImage;

// xorshift64*: small, fast and the same everywhere.
class Random {
 public:
  // A xorshift state of 0 would stay 0 for good; the + 1 keeps seed 0 from giving it.
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    // The product is just the number handed out; the state itself goes on without the
    // multiplication.
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  // The top 53 bits, as many as a double holds exactly, scaled by 2^-53 to [0, 1). A fraction of
  // 0.5 turns uniform(40, 100) into 70.
  double uniform(double lo, double hi) { return lo + (hi - lo) * (next() >> 11) * 0x1.0p-53; }
  // Both ends are included: integer(2, 4) adds next() % 3, which is 0 to 2, to 2. hi must not be
  // below lo.
  int integer(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }

 private:
  std::uint64_t state_;
};

using Vec = common::Vec2;

// A white page on which ink is laid with coverage from a signed distance: a pixel whose
// centre lies d inside the ink gets coverage clamp(d + 0.5, 0, 1).
class Canvas {
 public:
  Canvas(int width, int height) {
    image_.width = width;
    image_.height = height;
    image_.pixels.assign(static_cast<std::size_t>(width) * height, 255);
  }

  // inside(x, y) returns the signed distance into the ink (positive inside) of the pixel
  // centre (x + 0.5, y + 0.5); only the box [x0, x1) x [y0, y1) is visited.
  template <typename F>
  void paint(double x0, double y0, double x1, double y1, F&& inside) {
    // The box grows by a pixel on each side, because an anti-aliased edge reaches half a pixel
    // beyond the shape, and is then cut to the page, so shapes may run over the border.
    int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    int ix1 = std::min(image_.width, static_cast<int>(std::ceil(x1)) + 1);
    int iy1 = std::min(image_.height, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = iy0; y < iy1; ++y) {
      std::uint8_t* row = image_.pixels.data() + static_cast<std::size_t>(y) * image_.width;
      for (int x = ix0; x < ix1; ++x) {
        // An edge right through the pixel centre has distance 0 and coverage 0.5, which gives grey
        // 128.
        double c = std::clamp(inside(x + 0.5, y + 0.5) + 0.5, 0.0, 1.0);
        if (c <= 0.0) continue;
        auto v = static_cast<std::uint8_t>(std::lround(255.0 * (1.0 - c)));
        // Keeping the darker value means that overlapping strokes don't add up: the joints of a
        // polyline are no darker than its lines, and ink shapes can be laid in any order.
        row[x] = std::min(row[x], v);
      }
    }
  }

  void segment(Vec a, Vec b, double width) {
    double half = width / 2;
    paint(std::min(a.x, b.x) - half, std::min(a.y, b.y) - half, std::max(a.x, b.x) + half,
          std::max(a.y, b.y) + half, [&](double x, double y) {
            double bx = b.x - a.x, by = b.y - a.y;
            double len2 = bx * bx + by * by;
            // The point of the segment nearest to the pixel, as a fraction from a to b. The clamp
            // makes the ends round; a segment of no length takes t = 0 and becomes a dot as wide
            // as the pen.
            double t =
                len2 > 0 ? std::clamp(((x - a.x) * bx + (y - a.y) * by) / len2, 0.0, 1.0) : 0.0;
            return half - std::hypot(x - (a.x + t * bx), y - (a.y + t * by));
          });
  }

  void polyline(const std::vector<Vec>& pts, double width, bool closed) {
    // Written as i + 1 < size because size() - 1 would wrap on an empty list; fewer than two
    // points draw nothing.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) segment(pts[i], pts[i + 1], width);
    // With two points the closing line would only repeat the first one.
    if (closed && pts.size() > 2) segment(pts.back(), pts.front(), width);
  }

  void ring(Vec c, double r, double width) {
    // The ink ends at r + width / 2, so this box is ample.
    double reach = r + width;
    paint(c.x - reach, c.y - reach, c.x + reach, c.y + reach, [&](double x, double y) {
      return width / 2 - std::fabs(std::hypot(x - c.x, y - c.y) - r);
    });
  }

  // Paper discs can't go through paint(), which only darkens. They clear what is already on the
  // page, so a hole has to be drawn after the ink around it.
  void disc(Vec c, double r, bool ink = true) {
    if (ink) {
      paint(c.x - r, c.y - r, c.x + r, c.y + r,
            [&](double x, double y) { return r - std::hypot(x - c.x, y - c.y); });
      return;
    }
    // Paper: lighten instead of darken.
    int ix0 = std::max(0, static_cast<int>(c.x - r) - 1),
        ix1 = std::min(image_.width, static_cast<int>(c.x + r) + 2);
    int iy0 = std::max(0, static_cast<int>(c.y - r) - 1),
        iy1 = std::min(image_.height, static_cast<int>(c.y + r) + 2);
    for (int y = iy0; y < iy1; ++y)
      for (int x = ix0; x < ix1; ++x) {
        double cov = std::clamp(r - std::hypot(x + 0.5 - c.x, y + 0.5 - c.y) + 0.5, 0.0, 1.0);
        auto& px = image_.pixels[static_cast<std::size_t>(y) * image_.width + x];
        // Moves the pixel towards white by the coverage: black at coverage 0.5 becomes 128, and
        // white stays white.
        px = static_cast<std::uint8_t>(std::lround(px + (255 - px) * cov));
      }
  }

  void ellipse(Vec c, double rx, double ry, double width) {
    std::vector<Vec> pts;
    // 96 chords stand in for the curve; polyline() joins the last point to the first.
    for (int i = 0; i < 96; ++i) {
      double a = 2 * M_PI * i / 96;
      pts.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
    }
    polyline(pts, width, true);
  }

  void rotated_rect(Vec c, double w, double h, double angle_deg, double width) {
    double a = angle_deg * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
    std::vector<Vec> pts;
    // The corners go round the rectangle in order, as polyline() joins neighbours; each is turned
    // about the centre c.
    for (auto [dx, dy] :
         {std::pair{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}})
      pts.push_back({c.x + dx * ca - dy * sa, c.y + dx * sa + dy * ca});
    polyline(pts, width, true);
  }

  void filled_rect(double x0, double y0, double x1, double y1) {
    paint(x0, y0, x1, y1, [&](double x, double y) {
      // The distance to the nearest side, negative as soon as the point is outside one of them.
      return std::min(std::min(x - x0, x1 - x), std::min(y - y0, y1 - y));
    });
  }

  // Paper grain and ink mottling of a scanner: +-amplitude grey levels per pixel.
  void grain(Random& random, int amplitude) {
    for (auto& px : image_.pixels) {
      int v = px + static_cast<int>(random.next() % (2 * amplitude + 1)) - amplitude;
      // Paper is darkened by 12 and ink lightened by 25 on top of the noise. With amplitude 40,
      // white ends within 203-255 and black within 0-65, so the two stay on their own sides of
      // 128.
      px = static_cast<std::uint8_t>(std::clamp(v - (px > 128 ? 12 : -25), 0, 255));
    }
  }

  void speckles(Random& random, int count, double max_radius) {
    for (int i = 0; i < count; ++i)
      disc({random.uniform(0, image_.width), random.uniform(0, image_.height)},
           random.uniform(0.4, max_radius));
  }

  const GrayImage& image() const { return image_; }

 private:
  GrayImage image_;
};

// A word of "handwriting": connected pen strokes of random letter-like hops.
void text_word(Canvas& canvas, Random& random, Vec origin, double size, int letters, double pen) {
  std::vector<Vec> pts;
  double x = origin.x;
  for (int l = 0; l < letters; ++l) {
    int hops = random.integer(2, 4);
    for (int h = 0; h < hops; ++h) {
      // origin.y is the baseline: y grows downwards, so the points lie up to size above it. A
      // letter spans 0.6 of size and the next starts 0.7 on; the one polyline through them
      // connects the letters.
      pts.push_back({x + random.uniform(0, size * 0.6), origin.y - random.uniform(0, size)});
    }
    x += size * 0.7;
  }
  canvas.polyline(pts, pen, false);
}

// Disc, hole, island, hole, island: holes inside islands inside holes.
void nested_rings(Canvas& canvas, Vec c, double r) {
  // Radii of 100, 80, 60, 40 and 20 % of r, ink for even i. The largest must come first, since
  // each disc covers the middle of the one before.
  for (int i = 0; i < 5; ++i) canvas.disc(c, r * (1.0 - 0.2 * i), i % 2 == 0);
}

// The content of one drawing, scaled by s from a 2000 x 1500 layout, so that pages of
// several sizes show the same drawing.
void draw_page(Canvas& canvas, Random& random, double s, bool noisy) {
  double pen = 3 * s;
  // Frame and title block.
  canvas.rotated_rect({1000 * s, 750 * s}, 1920 * s, 1420 * s, 0, pen);
  canvas.polyline({{1400 * s, 1460 * s}, {1400 * s, 1300 * s}, {1960 * s, 1300 * s}}, pen, false);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 6; ++col) {
      Vec c{(170 + col * 260) * s, (170 + row * 280) * s};
      // With six columns this equals col, so each column holds one kind of shape in four rows.
      switch ((row * 6 + col) % 6) {
        case 0:
          canvas.ring(c, random.uniform(40, 100) * s, pen);
          break;
        case 1:
          canvas.rotated_rect(c, random.uniform(100, 200) * s, random.uniform(60, 160) * s, 0, pen);
          break;
        case 2:
          canvas.ellipse(c, random.uniform(60, 110) * s, random.uniform(30, 80) * s, pen);
          break;
        case 3:
          canvas.rotated_rect(c, random.uniform(80, 180) * s, random.uniform(50, 120) * s,
                              random.uniform(5, 60), pen);
          break;
        case 4:
          nested_rings(canvas, c, random.uniform(70, 110) * s);
          break;
        default:
          canvas.filled_rect(c.x - 60 * s, c.y - 40 * s, c.x + 60 * s, c.y + 40 * s);
          // The order matters: the paper disc opens a hole in the rectangle, then the ink disc
          // puts an island in it.
          canvas.disc(c, 25 * s, false);
          canvas.disc(c, 10 * s, true);
      }
    }
  // Text lines and thin construction lines.
  for (int line = 0; line < 5; ++line) {
    double x = 80 * s;
    // Tests where a word starts, so the last word of a line may end beyond 1300 * s.
    while (x < 1300 * s) {
      int letters = random.integer(2, 7);
      text_word(canvas, random, {x, (1230 + line * 45) * s}, 28 * s, letters, 2.2 * s);
      // The same 0.7 of size per letter as in text_word, plus a gap of 25: a word of 5 letters
      // moves x on by 98 + 25 = 123 at s = 1.
      x += (letters * 28 * 0.7 + 25) * s;
    }
  }
  for (int i = 0; i < 12; ++i)
    canvas.segment({random.uniform(60, 1940) * s, random.uniform(60, 1100) * s},
                   {random.uniform(60, 1940) * s, random.uniform(60, 1100) * s}, 1.0 * s);
  if (noisy) {
    // The count grows with the area, so the density stays the same: 3000 specks at s = 1, 12000 at
    // s = 2.
    canvas.speckles(random, static_cast<int>(3000 * s * s), 1.6 * s);
    // Comes last, so that ink, paper and specks get the grain alike.
    canvas.grain(random, 40);
  }
}

void write_pbm(const std::filesystem::path& path, const GrayImage& image) {
  std::string out =
      "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
  // Binary PBM pads each row to whole bytes: 200 pixels take 25 bytes, 201 take 26.
  std::size_t row_bytes = (static_cast<std::size_t>(image.width) + 7) / 8;
  for (int y = 0; y < image.height; ++y) {
    std::string row(row_bytes, '\0');
    // A set bit is black and the leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
    // Grey up to 128 counts as ink, the same split as in grain().
    for (int x = 0; x < image.width; ++x)
      if (image.at(x, y) <= 128) row[x >> 3] = static_cast<char>(row[x >> 3] | (0x80 >> (x & 7)));
    out += row;
  }
  common::write_file_atomic(path, out);
}

struct Sample {
  const char* name;
  int width;
  int height;
  // A plain function pointer, so the lambdas of the table can't capture anything; what they need
  // comes in as the canvas and the generator.
  void (*draw)(Canvas&, Random&);
  bool pbm;
};

const Sample kSamples[] = {
    {"circles_200x200", 200, 200,
     [](Canvas& c, Random&) {
       c.ring({100, 100}, 70, 4);
       c.disc({100, 100}, 25);
       c.ring({35, 35}, 15, 2);
     },
     false},
    {"shapes_640x480", 640, 480,
     [](Canvas& c, Random&) {
       c.rotated_rect({120, 110}, 160, 110, 0, 4);
       c.ring({360, 110}, 70, 4);
       c.ellipse({540, 110}, 80, 45, 4);
       c.rotated_rect({120, 330}, 150, 90, 30, 4);
       c.filled_rect(260, 270, 420, 390);
       c.disc({540, 330}, 60);
       c.disc({540, 330}, 30, false);
     },
     false},
    {"nested_holes_400x400", 400, 400,
     [](Canvas& c, Random&) {
       nested_rings(c, {200, 200}, 170);
       c.rotated_rect({200, 200}, 380, 380, 0, 3);
     },
     false},
    {"text_strokes_800x600", 800, 600,
     [](Canvas& c, Random& r) {
       for (int line = 0; line < 10; ++line)
         for (double x = 40; x < 720;) {
           int letters = r.integer(2, 8);
           text_word(c, r, {x, 70.0 + line * 52}, 30, letters, 2.5);
           // 21 is 0.7 of the size 30, the step text_word makes for a letter; 24 is the gap
           // between words.
           x += letters * 21 + 24;
         }
     },
     false},
    {"thin_lines_600x400", 600, 400,
     [](Canvas& c, Random& r) {
       for (int i = 0; i < 30; ++i)
         c.segment({r.uniform(10, 590), r.uniform(10, 390)},
                   {r.uniform(10, 590), r.uniform(10, 390)}, 1.0);
       for (int i = 0; i < 10; ++i) c.segment({20.0 + i * 55, 20}, {20.0 + i * 55, 380}, 1.0);
     },
     false},
    {"speckle_noise_500x500", 500, 500,
     [](Canvas& c, Random& r) {
       c.ring({250, 250}, 150, 6);
       c.rotated_rect({250, 250}, 180, 120, 15, 5);
       c.speckles(r, 400, 1.8);
     },
     false},
    {"drawing_1000x750", 1000, 750, [](Canvas& c, Random& r) { draw_page(c, r, 0.5, false); },
     false},
    {"scan_2000x1500", 2000, 1500, [](Canvas& c, Random& r) { draw_page(c, r, 1.0, true); }, true},
    {"scan_4000x3000", 4000, 3000, [](Canvas& c, Random& r) { draw_page(c, r, 2.0, true); }, true},
};

}  // namespace

int run_samples_command(const Arguments& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "tresk samples: expects one output folder\n%s",
                 usage_text("samples").c_str());
    return 2;
  }
  try {
    std::filesystem::path dir = args[0];
    // Makes missing parent folders too and accepts a folder that already exists.
    std::filesystem::create_directories(dir);
    for (const Sample& sample : kSamples) {
      Canvas canvas(sample.width, sample.height);
      // Each sample has its own generator, seeded from its size alone, so adding or reordering
      // samples leaves the others unchanged. Changing a sample's size changes its random content
      // as well.
      Random random(static_cast<std::uint64_t>(sample.width) * 7919 + sample.height);
      sample.draw(canvas, random);
      common::write_file_atomic(dir / (std::string(sample.name) + ".png"),
                                image_trace::encode_png(canvas.image()));
      if (sample.pbm) write_pbm(dir / (std::string(sample.name) + ".pbm"), canvas.image());
      std::printf("%s\n", (dir / (std::string(sample.name) + ".png")).string().c_str());
    }
    return 0;
  } catch (const std::exception& e) {
    // The first failure ends the run; samples written before it stay in the folder.
    std::fprintf(stderr, "tresk samples: %s\n", e.what());
    return 1;
  }
}

}  // namespace quorlin::tools
