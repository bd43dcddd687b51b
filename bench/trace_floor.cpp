// The benchmark floor: OpenCV decode, global threshold, findContours, approxPolyDP and SVG
// text, with nothing else.  A tracer that does more work should stay within a small factor
// of this.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: trace_floor IMAGE OUT.svg\n");
    return 2;
  }
  cv::Mat grey = cv::imread(argv[1], cv::IMREAD_GRAYSCALE);
  if (grey.empty()) {
    std::fprintf(stderr, "trace_floor: cannot read %s\n", argv[1]);
    return 2;
  }
  cv::Mat mask;
  cv::threshold(grey, mask, 128, 255, cv::THRESH_BINARY_INV);
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContours(mask, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(grey.cols) + "\" height=\"" + std::to_string(grey.rows) +
                    "\">\n";
  char buf[64];
  std::vector<cv::Point> simplified;
  for (std::size_t i = 0; i < contours.size(); ++i) {
    if (hierarchy[i][3] >= 0) continue;  // holes are written with their outer contour
    svg += "<path d=\"";
    for (int c = static_cast<int>(i); c >= 0;
         c = c == static_cast<int>(i) ? hierarchy[i][2] : hierarchy[c][0]) {
      cv::approxPolyDP(contours[c], simplified, 1.5, true);
      for (std::size_t k = 0; k < simplified.size(); ++k) {
        std::snprintf(buf, sizeof buf, "%s%.2f,%.2f ", k == 0 ? "M" : "L",
                      static_cast<double>(simplified[k].x), static_cast<double>(simplified[k].y));
        svg += buf;
      }
      svg += "Z ";
    }
    svg += "\" fill-rule=\"evenodd\"/>\n";
  }
  svg += "</svg>";
  FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 1;
  std::fwrite(svg.data(), 1, svg.size(), out);
  std::fclose(out);
  return 0;
}
