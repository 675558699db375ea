/*
 * Turns short path strings into scaled, tilted paths and animates the drawing of them. strokes
 * gives a doodle's strings, parsePath reads one into a path on the grid, and paths places them all
 * in a square of the wanted side. strokeFractions measures those paths with length to share out
 * the drawing time, and drawStroke puts the animation on a layer. Only the constant string tables
 * outlive a call, so the functions may be called in any order.
 */
#include "shared/SetupDoodle.h"

#include "platform/ui/Animation.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

namespace kivo::SetupDoodles {

namespace {

// Has no Z and runs on past its start, from 10.5 3.5 round to 12.6 3.1, so the ends overlap
// instead of meeting. smiley and sad share it with the eyes; their strings differ only in the
// mouth.
constexpr std::string_view smileyFace =
    "M10.5 3.5 L11.9 3.4 L13.3 3.6 L14.7 3.9 L16 4.5 L17.2 5.2 L18.4 6.1 L19.3 7.1 L20.1 8.3 L20.8 9.6 L21.2 11 "
    "L21.3 12.4 L21.2 13.9 L20.8 15.4 L20.1 16.7 L19.2 17.9 L18.1 18.9 L16.8 19.8 L15.4 20.3 L14 20.7 L12.5 20.8 "
    "L11 20.7 L9.6 20.4 L8.2 19.9 L6.9 19.2 L5.8 18.3 L4.7 17.3 L3.9 16.1 L3.2 14.8 L2.7 13.4 L2.5 11.9 L2.5 10.4 "
    "L2.9 8.9 L3.5 7.5 L4.4 6.2 L5.5 5.1 L6.7 4.2 L8.1 3.6 L9.6 3.2 L11.1 3 L12.6 3.1";
constexpr std::string_view leftEye = "M9 9.2 L9 10.7";
constexpr std::string_view rightEye = "M15 9.2 L15 10.7";

// The whole token has to be a finite number: of "1.2.3" from_chars reads 1.2 and stops short of
// the end, so the token is refused. It ignores the locale, so the decimal separator is a point
// everywhere.
std::optional<double> number(const std::string& token) {
  double value = 0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The cast matters where char is signed: isalpha is undefined for negative values other than EOF,
// which bytes above 127 would give.
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// The tables are built on first use and view string literals, so the reference and the views in it
// stay valid while the program runs.
const std::vector<std::string_view>& strokes(SetupDoodle doodle) {
  static const std::vector<std::string_view> star{
      "M12 2.8 Q12.7 6.2 14.3 9.2 Q17.4 9.4 20.4 10.1 Q18 11.6 16.1 13.7 Q17.4 16.6 17.7 19.7 Q15 17.7 12 16.1 "
      "Q9.5 17.8 6.6 18.8 Q7.8 16.4 8.1 13.7 Q5.6 12 3.3 10.1 Q6.4 9.8 9.4 8.8 Q10.3 5.7 12 2.8 L12.8 1.4"};
  static const std::vector<std::string_view> rocket{
      "M19.3 4.7 C19.7 8.8 16.5 12.8 12.2 15.9 L8.1 11.8 C11.2 7.5 15.2 4.3 19.3 4.7 Z",
      "M15.9 10.6 C15.2 11.3 14.1 11.3 13.4 10.6 C12.7 9.9 12.7 8.8 13.4 8.1 C14.1 7.4 15.2 7.4 15.9 8.1 "
      "C16.6 8.8 16.6 9.9 15.9 10.6",
      "M10.8 8.9 C8.7 8.4 6.8 9.3 4.8 11.6 L8.1 11.8",
      "M15.1 13.2 C15.6 15.3 14.7 17.2 12.4 19.2 L12.2 15.9",
      "M8.7 15.3 C7.1 15.2 8.2 17.5 6.6 17.4 C5.1 17.2 6.2 19.5 4.6 19.4"};
  static const std::vector<std::string_view> smiley{smileyFace, leftEye, rightEye, "M7.4 13.8 Q12 19.6 16.6 13.8"};
  static const std::vector<std::string_view> heart{
      "M12 19.4 C8.6 16.9 4.3 13.9 3.7 9.9 C3.2 6.8 5.3 4.5 7.9 4.6 C9.9 4.7 11.3 6 12 7.8 C12.8 5.9 14.4 4.5 "
      "16.4 4.6 C19.1 4.7 21 7.1 20.4 10 C19.7 13.9 15.6 16.9 12.4 19.2 L11.5 20.2"};
  static const std::vector<std::string_view> spark{
      "M10.6 4.4 Q11.4 11.7 18.2 13 Q11.5 14.3 10.7 21.6 Q9.8 14.4 3 13.1 Q9.7 11.8 10.6 4.4 L10.9 3.6",
      "M18.6 2.4 Q18.9 5 21.6 5.4 Q18.9 5.8 18.6 8.4 Q18.3 5.8 15.6 5.4 Q18.3 5 18.6 2.4"};
  static const std::vector<std::string_view> cup{
      "M4.8 10.1 L17.2 10.1 C17.1 14.6 15.6 18.7 11 18.7 C6.4 18.7 4.9 14.6 4.8 10.1 Z",
      "M17 11.7 C19.6 11.2 21 12.8 20.2 14.5 C19.6 15.8 17.9 16.2 16.2 15.8",
      "M3.4 20.9 Q11 22.4 18.8 20.9",
      "M8.6 7.8 C7.8 6.7 9.6 5.8 8.8 4.5 C8.4 3.8 9 3.1 9.3 2.8",
      "M13 7.8 C12.2 6.7 14 5.8 13.2 4.5 C12.8 3.8 13.4 3.1 13.7 2.8"};
  static const std::vector<std::string_view> sad{smileyFace, leftEye, rightEye, "M7.8 17.2 Q12 12.6 16.2 17.2"};
  switch (doodle) {
    case SetupDoodle::star: return star;
    case SetupDoodle::rocket: return rocket;
    case SetupDoodle::smiley: return smiley;
    case SetupDoodle::heart: return heart;
    case SetupDoodle::spark: return spark;
    case SetupDoodle::cup: return cup;
    case SetupDoodle::sad: return sad;
  }
  // Reached only by a value outside the enum's names, as each named doodle returns above.
  return star;
}

// In degrees, as paths takes them; a doodle not listed here stands upright.
double tilt(SetupDoodle doodle) {
  switch (doodle) {
    case SetupDoodle::star: return 9;
    case SetupDoodle::rocket: return -8;
    case SetupDoodle::smiley: return -6;
    default: return 0;
  }
}

platform::Path parsePath(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  auto endNumber = [&] {
    if (!current.empty()) tokens.push_back(std::move(current));
    // A moved-from string has no specified content, so this is what makes the next number start
    // empty.
    current.clear();
  };
  for (char c : text) {
    // A letter ends the number before it and is a token of its own: "M12 2.8" gives "M", "12" and
    // "2.8". Exponents are split too, so "1e3" is not read as a number. A minus sign does not
    // separate, so "3-4" stays one token, which number refuses.
    if (isLetter(c)) {
      endNumber();
      tokens.emplace_back(1, c);
    } else if (c == ' ' || c == ',') {
      endNumber();
    } else {
      current.push_back(c);
    }
  }
  endNumber();

  platform::Path path;
  // Numbers at the very start of a string are thus read as a move.
  char command = 'M';
  std::size_t at = 0;
  // The next `count` numbers of the current command; none when too few remain or one is no number.
  auto take = [&](std::size_t count) -> std::optional<std::vector<double>> {
    if (at + count > tokens.size()) return std::nullopt;
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) {
      const auto& token = tokens[at + i];
      // A letter here means the command ran short: "Q1 2 3 L4 5" ends the path at the Q, which
      // needs four numbers. endNumber drops empty tokens, which front() relies on.
      if (isLetter(token.front())) return std::nullopt;
      auto value = number(token);
      if (!value) return std::nullopt;
      values.push_back(*value);
    }
    at += count;
    return values;
  };
  while (at < tokens.size()) {
    const auto& token = tokens[at];
    if (isLetter(token.front())) {
      // The command holds until the next letter, so "L1 2 3 4" draws two lines.
      command = token.front();
      ++at;
      // Closing happens at the letter itself because Z takes no numbers.
      if (command == 'Z') path.close();
      continue;
    }
    if (command == 'M') {
      auto v = take(2);
      if (!v) break;
      path.moveTo({(*v)[0], (*v)[1]});
      command = 'L';  // further pairs after a move draw lines
    } else if (command == 'L') {
      auto v = take(2);
      if (!v) break;
      path.lineTo({(*v)[0], (*v)[1]});
    } else if (command == 'Q') {
      auto v = take(4);
      if (!v) break;
      path.quadCurveTo({(*v)[0], (*v)[1]}, {(*v)[2], (*v)[3]});
    } else if (command == 'C') {
      auto v = take(6);
      if (!v) break;
      path.curveTo({(*v)[0], (*v)[1]}, {(*v)[2], (*v)[3]}, {(*v)[4], (*v)[5]});
    } else {
      break;  // relative commands, numbers after Z and anything else end the path
    }
  }
  return path;
}

std::vector<platform::Path> paths(SetupDoodle doodle, double side, double degrees) {
  using platform::AffineTransform;
  // The steps apply in the order written, and the turn must come while the square's centre is at
  // the origin. For a side of 48 the grid's centre (12, 12) scales to (24, 24), moves to (0, 0),
  // is unmoved by the rotation and returns to (24, 24).
  AffineTransform placement = AffineTransform::scaling(side / gridSide, side / gridSide)
                                  .then(AffineTransform::translation(-side / 2, -side / 2))
                                  .then(AffineTransform::rotation(degrees * std::numbers::pi / 180))
                                  .then(AffineTransform::translation(side / 2, side / 2));
  std::vector<platform::Path> result;
  for (auto stroke : strokes(doodle)) result.push_back(parsePath(stroke).transformed(placement));
  return result;
}

double length(const platform::Path& path) {
  using Kind = platform::Path::ElementKind;
  double total = 0;
  platform::Point currentPoint{}, start{};
  auto distance = [](platform::Point a, platform::Point b) { return std::hypot(b.x - a.x, b.y - a.y); };
  for (const auto& element : path.elements()) {
    switch (element.kind) {
      case Kind::moveTo:
        // A move adds no length, but sets the point that a later close measures back to.
        currentPoint = start = element.points[0];
        break;
      case Kind::lineTo:
        total += distance(currentPoint, element.points[0]);
        currentPoint = element.points[0];
        break;
      case Kind::curveTo: {
        // Quadratic curves are kept as their exact cubic form, so one sampling serves both.
        auto [c1, c2, end] = element.points;
        platform::Point previous = currentPoint;
        for (int i = 1; i <= 32; ++i) {
          // currentPoint has to stay the curve's start for all 32 steps, hence the separate
          // previous. At i = 32 the weights are 0, 0, 0 and 1, so the last chord ends on the
          // curve's end.
          double t = i / 32.0, u = 1 - t;
          platform::Point p{u * u * u * currentPoint.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * end.x,
                            u * u * u * currentPoint.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * end.y};
          total += distance(previous, p);
          previous = p;
        }
        currentPoint = end;
        break;
      }
      case Kind::closePath:
        // The closing line is drawn as well, so it counts; it adds 0 when the path is already back
        // at its start.
        total += distance(currentPoint, start);
        currentPoint = start;
        break;
    }
  }
  return total;
}

std::vector<double> strokeFractions(SetupDoodle doodle) {
  std::vector<double> lengths;
  double total = 0;
  // Side and turn do not affect the shares: scaling multiplies each length by the same factor,
  // which cancels in the division, and turning changes none.
  for (const auto& path : paths(doodle, 30, tilt(doodle))) {
    lengths.push_back(length(path));
    total += lengths.back();
  }
  std::vector<double> fractions;
  // Lengths of 30 and 10 give 0.525 and 0.175. The test on total avoids 0 / 0, which would be NaN.
  for (double l : lengths) fractions.push_back(total > 0 ? l / total * 0.7 : 0);
  return fractions;
}

void drawStroke(platform::Layer& layer, double begin, double duration) {
  auto a = std::make_shared<platform::BasicAnimation>("strokeEnd");
  a->fromValue = 0.0;
  a->toValue = 1.0;
  a->duration = duration;
  a->beginTime = begin;
  a->timingFunction = drawTiming();
  // Applies the from value before beginTime; without it a stroke waiting its turn would show at
  // the layer's own strokeEnd.
  a->fillMode = platform::Animation::FillMode::backwards;
  layer.addAnimation(a, "setupDraw");
}

}  // namespace kivo::SetupDoodles
