// SVG path data (the `d` attribute) read into absolute segments: numbers, command letters,
// implicit repetition, relative forms, H and V, the reflected control points of S and T and
// the endpoint parameters of arcs.  The one reader of path data; each reading on top of it
// keeps its own geometry (how it flattens curves, what it charges, how it reports errors).
// The readings differ in how forgiving they are with malformed data, so that is a rules
// record of the reader, never a second tokenizer.
#pragma once

#include "common/vec2.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace quorlin::common {

enum class PathSegmentKind { move, line, cubic, quadratic, arc, close };

// One step of the path data in absolute coordinates.
struct PathSegment {
  PathSegmentKind kind = PathSegmentKind::move;
  char command = 0;  // the letter the step belongs to as written ('h', 'S', ...); 0 for numbers
                     // read as lines before any command letter
  Vec2 from;         // the current point before the step
  Vec2 control1;     // cubic: first control point, quadratic: its control point; for S and T
                     // the reflection of the previous curve's, or `from` after any other step
  Vec2 control2;     // cubic: second control point
  Vec2 to;           // end point; for close the start of the subpath
  double radius_x = 0.0;  // arc: radii and x-axis rotation (degrees) as written
  double radius_y = 0.0;
  double rotation_deg = 0.0;
  bool large_arc = false;  // arc flags
  bool sweep = false;

  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

// How forgiving the reader is.  The defaults are SVG's own grammar and its error rule (stop at
// the first error, keeping what came before).
struct PathDataRules {
  // Any character that is not white space, a comma, a number or a command letter separates
  // tokens like white space; otherwise reading stops at it.
  bool skip_unknown_characters = false;
  // "5." is the number 5 (SVG's grammar); otherwise it is 5 followed by a stray point.
  bool trailing_point = true;
  // A number past the range of double stops the reading; otherwise overflow reads as infinity
  // and underflow as the nearest double, as strtod gives them.
  bool stop_at_out_of_range = true;
  // A flag that is not the character 0 or 1 ("2", "-1") is read as a whole number, set when
  // it is not zero; otherwise it stops the reading.  A 0 or 1 is always one flag of one
  // character, so "01" is two flags, as minifiers write them.
  bool number_flags = false;
  // The data must begin with a move; otherwise drawing may begin at (0, 0) with any command.
  bool require_initial_move = true;
  // Numbers before the first command letter are read as absolute line ends (in pairs);
  // otherwise they stop the reading.
  bool leading_numbers_as_lines = false;
  // Numbers after a close are skipped; otherwise they stop the reading.
  bool skip_numbers_after_close = false;
  // A command letter with no numbers after it (another letter follows) is passed over;
  // otherwise it stops the reading.
  bool pass_empty_commands = false;
  // An absolute -0 stays -0; otherwise absolute numbers have 0 added as relative ones have
  // the current point, which makes -0 read as 0.
  bool keep_negative_zero = false;
};

// Why reading ended.
enum class PathDataEnd {
  reading,                 // not ended yet
  complete,                // every character read
  truncated,               // the data ends inside a step: fewer tokens (numbers or letters)
                           // are left than the step still needs, or the last letter has none
  command_in_step,         // a command letter stands where a number of the step is due and
                           // enough tokens follow to have completed it
  bad_number,              // a number past double's range, or a flag other than 0 or 1
  unknown_character,       // a character that belongs to no token (a lone sign or point too)
  no_initial_move,         // the first command is not a move
  numbers_before_command,  // numbers before the first command letter
  numbers_after_close,     // numbers after a close
  empty_command,           // a command letter without numbers, followed by another letter
};

// Reads path data one segment at a time.  Its state is its place in the text, the current
// point, the subpath's start and the previous curve's control point, nothing else.
class PathDataReader {
 public:
  explicit PathDataReader(std::string_view d, const PathDataRules& rules = {});

  // The next segment; false once the data is read or reading stopped (see end()).
  bool next(PathSegment& segment);

  // Makes point the current point: the next step's relative numbers, H and V, and the start
  // of its curve take it instead of the previous step's end.  For a reading whose drawn end
  // of a step is not always the step's end (a sampled curve can end on NaN).
  void set_current_point(Vec2 point) { current_ = point; }

  // Why reading ended; reading until next() gives false.
  PathDataEnd end() const { return end_; }
  // Offset of the character reading stopped at (the data's length when complete).
  std::size_t end_offset() const { return end_offset_; }
  // The command letter found inside a step (command_in_step), else 0.
  char end_letter() const { return end_letter_; }

 private:
  enum class Token { end, command, number, unknown };

  Token peek();
  bool read_number(double& out);
  bool read_flag(bool& out, int numbers_missing);
  bool read_step(char command, PathSegment& segment);
  bool stop(PathDataEnd why);
  bool stop_inside_step(int numbers_missing);

  std::string_view d_;
  PathDataRules rules_;
  std::size_t pos_ = 0;
  // The number peek() found last: its length and, when computed exactly, its value.
  std::size_t number_length_ = 0;
  bool number_exact_ = false;
  double number_value_ = 0.0;
  Vec2 current_;
  Vec2 start_;
  Vec2 last_cubic_control_;     // second control point of the previous step when it was C or S
  Vec2 last_quad_control_;      // control point of the previous step when it was Q or T
  char previous_ = 0;           // upper-case letter of the previous step, 0 before any
  char command_ = 0;            // letter whose steps come next (after a move: its line)
  bool awaiting_step_ = false;  // a letter other than Z was read and has had no step yet
  bool started_ = false;        // a move has been read
  PathDataEnd end_ = PathDataEnd::reading;
  std::size_t end_offset_ = 0;
  char end_letter_ = 0;
};

// Every segment of the data and why reading ended.
struct PathData {
  std::vector<PathSegment> segments;
  PathDataEnd end = PathDataEnd::complete;
  std::size_t end_offset = 0;
  char end_letter = 0;
};

PathData read_path_data(std::string_view d, const PathDataRules& rules = {});

}  // namespace quorlin::common
