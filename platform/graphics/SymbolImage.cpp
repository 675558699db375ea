#include "platform/graphics/SymbolImage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/graphics/BitmapContext.h"

namespace platform::SymbolImage {
namespace {

// Each drawing is made in a box measured in ems (1 em = the point size), with strokes of the
// weight's width, y growing downwards.
struct Symbol {
  std::string_view name;
  double width;
  double height;
  void (*draw)(GraphicsContext& g, double stroke);
};

double strokeWidth(FontWeight weight) {
  switch (weight) {
    case FontWeight::ultraLight: return 0.04;
    case FontWeight::thin: return 0.05;
    case FontWeight::light: return 0.07;
    case FontWeight::regular: return 0.085;
    case FontWeight::medium: return 0.1;
    case FontWeight::semibold: return 0.115;
    case FontWeight::bold: return 0.135;
    case FontWeight::heavy: return 0.155;
    case FontWeight::black: return 0.175;
  }
  return 0.085;
}

// Three slider tracks, each with its knob somewhere else.
void slidersHorizontal3(GraphicsContext& g, double s) {
  const double left = s / 2 + 0.02, right = 1.18 - s / 2, r = 0.1;
  const double rows[3] = {0.2, 0.5, 0.8};
  const double knobs[3] = {0.78, 0.38, 0.66};
  for (int i = 0; i < 3; ++i) {
    double y = rows[i], k = knobs[i];
    Path track;
    track.moveTo({left, y});
    track.lineTo({k - r - s / 2, y});
    track.moveTo({k + r + s / 2, y});
    track.lineTo({right, y});
    g.stroke(track);
    g.stroke(Path::ellipse({k - r, y - r, 2 * r, 2 * r}));
  }
}

// A speech bubble with its tail at the lower left.
void bubbleLeft(GraphicsContext& g, double s) {
  const double x0 = s / 2 + 0.02, x1 = 1.18 - s / 2, y0 = s / 2 + 0.04, y1 = 0.8;
  const double r = 0.26;
  Path p;
  p.moveTo({x0 + 0.22, y1});
  p.lineTo({x1 - r, y1});
  p.addArc({x1 - r, y1 - r}, r, std::numbers::pi / 2, 0, true);
  p.lineTo({x1, y0 + r});
  p.addArc({x1 - r, y0 + r}, r, 0, -std::numbers::pi / 2, true);
  p.lineTo({x0 + r, y0});
  p.addArc({x0 + r, y0 + r}, r, -std::numbers::pi / 2, -std::numbers::pi, true);
  p.lineTo({x0, y1 - 0.1});
  // The tail: down and out to the left, then back to the bottom edge.
  p.quadCurveTo({x0, y1 + 0.12}, {x0 - 0.01, 1.02 - s / 2});
  p.quadCurveTo({x0 + 0.16, y1 + 0.12}, {x0 + 0.22, y1});
  p.close();
  g.stroke(p);
}

// A filled cup with its handle to the right, standing on a saucer: the keep-awake symbol.
// Every filled part is stroked as well, so a heavier weight reads as a bolder cup.
void cupAndSaucerFill(GraphicsContext& g, double s) {
  const double m = s / 2 + 0.02;
  const double cupLeft = m + 0.06, cupRight = 0.86, cupTop = 0.2, cupBottom = 0.74;
  // The handle first, so that the cup covers the half of the ring that lies inside it.
  Path handle = Path::ellipse({cupRight - 0.16, 0.3, 0.3, 0.28});
  g.setLineWidth(s * 1.6);
  g.stroke(handle);
  g.setLineWidth(s);

  Path cup;
  cup.moveTo({cupLeft, cupTop});
  cup.lineTo({cupRight, cupTop});
  cup.curveTo({cupRight, 0.52}, {cupRight - 0.08, cupBottom}, {cupRight - 0.24, cupBottom});
  cup.lineTo({cupLeft + 0.24, cupBottom});
  cup.curveTo({cupLeft + 0.08, cupBottom}, {cupLeft, 0.52}, {cupLeft, cupTop});
  cup.close();
  g.fill(cup);
  g.stroke(cup);

  // The saucer: a flat bar wider than the cup, a little gap below it.
  Path saucer = Path::roundedRect({m, 0.84, 1.14 - 2 * m, 0.08}, 0.04);
  g.fill(saucer);
  g.stroke(saucer);
}


// Cuts a stroked path out of what is drawn, for the marks inside filled symbols.
void cutOut(GraphicsContext& g, const Path& path, double width) {
  g.save();
  g.setBlendMode(BlendMode::clear);
  g.setLineWidth(width);
  g.stroke(path);
  g.restore();
}

void cutOutFill(GraphicsContext& g, const Path& path) {
  g.save();
  g.setBlendMode(BlendMode::clear);
  g.fill(path);
  g.restore();
}

// A filled disc with a question mark cut out of it: not checked yet.
void questionmarkCircleFill(GraphicsContext& g, double) {
  Path disc = Path::ellipse({0.1, 0.1, 0.8, 0.8});
  g.fill(disc);
  g.stroke(disc);
  Path mark;
  mark.moveTo({0.36, 0.38});
  mark.curveTo({0.36, 0.2}, {0.64, 0.2}, {0.64, 0.38});
  mark.curveTo({0.64, 0.5}, {0.5, 0.5}, {0.5, 0.6});
  cutOut(g, mark, 0.11);
  cutOutFill(g, Path::ellipse({0.44, 0.7, 0.12, 0.12}));
}

// Two chevrons, one up and one down: a pop-up's indicator.
void chevronUpChevronDown(GraphicsContext& g, double) {
  Path up;
  up.moveTo({0.18, 0.4});
  up.lineTo({0.4, 0.16});
  up.lineTo({0.62, 0.4});
  Path down;
  down.moveTo({0.18, 0.64});
  down.lineTo({0.4, 0.88});
  down.lineTo({0.62, 0.64});
  g.stroke(up);
  g.stroke(down);
}

// A brush with its handle to the upper right and its bristles to the lower left: appearance.
void paintbrush(GraphicsContext& g, double s) {
  Path handle;
  handle.moveTo({1.02, 0.08});
  handle.lineTo({0.5, 0.6});
  g.setLineWidth(s * 1.6);
  g.stroke(handle);
  g.setLineWidth(s);
  Path bristles;
  bristles.moveTo({0.5, 0.56});
  bristles.curveTo({0.66, 0.7}, {0.5, 0.92}, {0.3, 0.92});
  bristles.lineTo({0.1, 0.92});
  bristles.curveTo({0.22, 0.84}, {0.22, 0.74}, {0.3, 0.66});
  bristles.curveTo({0.36, 0.6}, {0.44, 0.54}, {0.5, 0.56});
  bristles.close();
  g.fill(bristles);
  g.stroke(bristles);
}

// A jigsaw piece with a knob on its top and on its right: features.
void puzzlepieceExtension(GraphicsContext& g, double s) {
  const double x0 = s / 2 + 0.06, x1 = 0.86, y0 = 0.3, y1 = 0.96 - s / 2;
  Path p;
  p.moveTo({x0, y0});
  p.lineTo({0.34, y0});
  p.addArc({0.46, y0 - 0.02}, 0.12, std::numbers::pi, 0, false);
  p.lineTo({x1, y0});
  p.lineTo({x1, 0.52});
  p.addArc({x1 + 0.02, 0.64}, 0.12, -std::numbers::pi / 2, std::numbers::pi / 2, false);
  p.lineTo({x1, y1});
  p.lineTo({x0, y1});
  p.close();
  g.stroke(p);
}

// Three bars of rising and falling height over a base line: statistics.
void chartBarXaxis(GraphicsContext& g, double) {
  Path base;
  base.moveTo({0.06, 0.94});
  base.lineTo({1.1, 0.94});
  g.stroke(base);
  const double heights[3] = {0.42, 0.72, 0.26};
  for (int i = 0; i < 3; ++i) {
    double x = 0.16 + i * 0.33;
    g.stroke(Path::roundedRect({x, 0.82 - heights[i], 0.2, heights[i]}, 0.05));
  }
}

// A filled disc with a check mark cut out of it.
// Heavier weights grow the disc; the cut stays as wide.
void checkmarkCircleFill(GraphicsContext& g, double) {
  Path disc = Path::ellipse({0.07, 0.07, 0.86, 0.86});
  g.fill(disc);
  g.stroke(disc);
  g.save();
  g.setBlendMode(BlendMode::clear);
  g.setLineWidth(0.1);
  Path check;
  check.moveTo({0.29, 0.52});
  check.lineTo({0.44, 0.67});
  check.lineTo({0.71, 0.35});
  g.stroke(check);
  g.restore();
}

// A filled, rounded warning triangle with an exclamation mark cut out of it.
// Heavier weights grow the triangle; the cut stays as wide.
void exclamationmarkTriangleFill(GraphicsContext& g, double) {
  Path t;
  t.moveTo({0.5, 0.1});
  t.lineTo({0.94, 0.88});
  t.lineTo({0.06, 0.88});
  t.close();
  g.fill(t);
  g.stroke(t);
  g.save();
  g.setBlendMode(BlendMode::clear);
  g.setLineWidth(0.1);
  Path bar;
  bar.moveTo({0.5, 0.36});
  bar.lineTo({0.5, 0.62});
  g.stroke(bar);
  g.fill(Path::ellipse({0.43, 0.71, 0.14, 0.14}));
  g.restore();
}

// --- The symbols beside the launcher's action rows ---------------------------------------------

// A ring filling the em box, inside which the circled symbols draw their mark.
void ring(GraphicsContext& g, double s) { g.stroke(Path::ellipse({s / 2 + 0.04, s / 2 + 0.04, 0.92 - s, 0.92 - s})); }

void line(GraphicsContext& g, Point a, Point b) {
  Path p;
  p.moveTo(a);
  p.lineTo(b);
  g.stroke(p);
}

void polyline(GraphicsContext& g, std::initializer_list<Point> points) {
  Path p;
  bool first = true;
  for (Point point : points) {
    if (first) p.moveTo(point);
    else p.lineTo(point);
    first = false;
  }
  g.stroke(p);
}

// Three dots in a ring: more choices.
void ellipsisCircle(GraphicsContext& g, double s) {
  ring(g, s);
  for (double x : {0.3, 0.5, 0.7}) g.fill(Path::ellipse({x - 0.055, 0.445, 0.11, 0.11}));
}

void folderShape(GraphicsContext& g, double s) {
  const double x0 = s / 2 + 0.04, x1 = 1.16 - s / 2, y0 = 0.18, y1 = 0.86;
  Path p;
  p.moveTo({x0, y1 - 0.08});
  p.lineTo({x0, y0 + 0.06});
  p.quadCurveTo({x0, y0}, {x0 + 0.06, y0});
  p.lineTo({0.4, y0});
  p.lineTo({0.5, y0 + 0.12});
  p.lineTo({x1 - 0.06, y0 + 0.12});
  p.quadCurveTo({x1, y0 + 0.12}, {x1, y0 + 0.18});
  p.lineTo({x1, y1 - 0.08});
  p.quadCurveTo({x1, y1}, {x1 - 0.08, y1});
  p.lineTo({x0 + 0.08, y1});
  p.quadCurveTo({x0, y1}, {x0, y1 - 0.08});
  p.close();
  g.stroke(p);
  line(g, {x0, 0.4}, {x1, 0.4});
}

// A folder: show in the file viewer.
void folder(GraphicsContext& g, double s) { folderShape(g, s); }

// A folder with an arrow into it: move to.
void arrowForwardFolder(GraphicsContext& g, double s) {
  folderShape(g, s);
  line(g, {0.36, 0.62}, {0.8, 0.62});
  polyline(g, {{0.68, 0.52}, {0.8, 0.62}, {0.68, 0.72}});
}

// Two sheets, one over the other: copy.
void docOnDoc(GraphicsContext& g, double s) {
  // The sheet behind shows only where the front one does not cover it.
  const double x0 = s / 2 + 0.06;
  Path back;
  back.moveTo({x0, 0.66});
  back.lineTo({x0, 0.2});
  back.quadCurveTo({x0, 0.1}, {x0 + 0.1, 0.1});
  back.lineTo({0.52, 0.1});
  back.quadCurveTo({0.62, 0.1}, {0.62, 0.2});
  g.stroke(back);
  g.stroke(Path::roundedRect({0.34, 0.3, 0.56, 0.66 - s / 2}, 0.1));
}

// A cross in a ring: quit.
void xmarkCircle(GraphicsContext& g, double s) {
  ring(g, s);
  line(g, {0.35, 0.35}, {0.65, 0.65});
  line(g, {0.65, 0.35}, {0.35, 0.65});
}

// A sheet with lines of text: paste as plain text.
void docPlaintext(GraphicsContext& g, double s) {
  g.stroke(Path::roundedRect({s / 2 + 0.06, s / 2 + 0.04, 0.73 - s, 0.92 - s}, 0.1));
  for (double y : {0.38, 0.62}) line(g, {0.28, y}, {0.56, y});
}

// A bin with a lid and grooves: to the Trash, delete.
void trash(GraphicsContext& g, double s) {
  line(g, {s / 2 + 0.04, 0.24}, {0.86 - s / 2, 0.24});
  polyline(g, {{0.32, 0.24}, {0.34, 0.12}, {0.56, 0.12}, {0.58, 0.24}});
  Path can;
  can.moveTo({0.16, 0.24});
  can.lineTo({0.2, 0.9});
  can.lineTo({0.7, 0.9});
  can.lineTo({0.74, 0.24});
  g.stroke(can);
  line(g, {0.45, 0.4}, {0.45, 0.74});
}

// A window with a prompt: a terminal.
void appleTerminal(GraphicsContext& g, double s) {
  g.stroke(Path::roundedRect({s / 2 + 0.04, s / 2 + 0.08, 1.02 - s, 0.84 - s}, 0.14));
  polyline(g, {{0.26, 0.36}, {0.42, 0.5}, {0.26, 0.64}});
  line(g, {0.5, 0.68}, {0.76, 0.68});
}

// Angle brackets around a slash: open in an editor.
void chevronsAndSlash(GraphicsContext& g, double) {
  polyline(g, {{0.32, 0.2}, {0.08, 0.45}, {0.32, 0.7}});
  polyline(g, {{0.98, 0.2}, {1.22, 0.45}, {0.98, 0.7}});
  line(g, {0.74, 0.12}, {0.56, 0.78});
}

// A letter beside a text cursor: an editor in the terminal.
void characterCursorIbeam(GraphicsContext& g, double) {
  polyline(g, {{0.1, 0.82}, {0.34, 0.18}, {0.58, 0.82}});
  line(g, {0.2, 0.6}, {0.48, 0.6});
  line(g, {0.84, 0.14}, {0.84, 0.86});
  line(g, {0.74, 0.14}, {0.94, 0.14});
  line(g, {0.74, 0.86}, {0.94, 0.86});
}

// A square in front of another, with a plus: copy to.
void plusSquareOnSquare(GraphicsContext& g, double s) {
  g.stroke(Path::roundedRect({s / 2 + 0.04, s / 2 + 0.04, 0.56, 0.56}, 0.1));
  g.stroke(Path::roundedRect({0.34, 0.34, 0.62 - s / 2, 0.62 - s / 2}, 0.1));
  line(g, {0.64, 0.5}, {0.64, 0.8});
  line(g, {0.49, 0.65}, {0.79, 0.65});
}

// A pencil pointing to the lower left: rename.
void pencil(GraphicsContext& g, double) {
  Path body;
  body.moveTo({0.7, 0.1});
  body.lineTo({0.9, 0.3});
  body.lineTo({0.32, 0.88});
  body.lineTo({0.1, 0.9});
  body.lineTo({0.12, 0.68});
  body.close();
  g.stroke(body);
  line(g, {0.6, 0.2}, {0.8, 0.4});
}

// An arrow turning back in a ring: clear the mark.
void arrowUturnBackwardCircle(GraphicsContext& g, double s) {
  ring(g, s);
  Path turn;
  turn.moveTo({0.32, 0.42});
  turn.lineTo({0.56, 0.42});
  turn.curveTo({0.74, 0.42}, {0.74, 0.68}, {0.56, 0.68});
  turn.lineTo({0.44, 0.68});
  g.stroke(turn);
  polyline(g, {{0.42, 0.32}, {0.32, 0.42}, {0.42, 0.52}});
}

// An arrow up, or down, in a ring: rank higher or lower.
void arrowUpCircle(GraphicsContext& g, double s) {
  ring(g, s);
  line(g, {0.5, 0.7}, {0.5, 0.3});
  polyline(g, {{0.36, 0.44}, {0.5, 0.3}, {0.64, 0.44}});
}

void arrowDownCircle(GraphicsContext& g, double s) {
  ring(g, s);
  line(g, {0.5, 0.3}, {0.5, 0.7});
  polyline(g, {{0.36, 0.56}, {0.5, 0.7}, {0.64, 0.56}});
}

// A square with an arrow leaving it at the upper right: open.
void arrowUpForwardApp(GraphicsContext& g, double s) {
  Path frame;
  frame.moveTo({0.52, s / 2 + 0.06});
  frame.lineTo({0.2, s / 2 + 0.06});
  frame.quadCurveTo({s / 2 + 0.06, s / 2 + 0.06}, {s / 2 + 0.06, 0.2});
  frame.lineTo({s / 2 + 0.06, 0.8});
  frame.quadCurveTo({s / 2 + 0.06, 0.94 - s / 2}, {0.2, 0.94 - s / 2});
  frame.lineTo({0.8, 0.94 - s / 2});
  frame.quadCurveTo({0.94 - s / 2, 0.94 - s / 2}, {0.94 - s / 2, 0.8});
  frame.lineTo({0.94 - s / 2, 0.5});
  g.stroke(frame);
  line(g, {0.42, 0.58}, {0.86, 0.14});
  polyline(g, {{0.6, 0.14}, {0.86, 0.14}, {0.86, 0.4}});
}

// A toothed wheel: the settings.
void gearshape(GraphicsContext& g, double s) {
  const double c = 0.5;
  for (int i = 0; i < 8; ++i) {
    double a = i * std::numbers::pi / 4;
    line(g, {c + 0.3 * std::cos(a), c + 0.3 * std::sin(a)}, {c + (0.46 - s / 2) * std::cos(a), c + (0.46 - s / 2) * std::sin(a)});
  }
  g.stroke(Path::ellipse({0.22, 0.22, 0.56, 0.56}));
  g.stroke(Path::ellipse({0.39, 0.39, 0.22, 0.22}));
}

// A clipboard with its clip and a sheet on it: paste.
void docOnClipboard(GraphicsContext& g, double s) {
  g.stroke(Path::roundedRect({s / 2 + 0.06, 0.16, 0.78 - s, 0.96 - s / 2 - 0.16}, 0.1));
  g.stroke(Path::roundedRect({0.32, 0.08, 0.26, 0.12}, 0.05));
  line(g, {0.32, 0.58}, {0.58, 0.58});
}

// Lines of text with an arrow going in between them: insert.
void textInsert(GraphicsContext& g, double) {
  for (double y : {0.2, 0.8}) line(g, {0.1, y}, {0.9, y});
  line(g, {0.5, 0.5}, {0.9, 0.5});
  line(g, {0.1, 0.5}, {0.36, 0.5});
  polyline(g, {{0.24, 0.38}, {0.36, 0.5}, {0.24, 0.62}});
}

// A menu with one item chosen: choose.
void filemenuAndSelection(GraphicsContext& g, double s) {
  g.stroke(Path::roundedRect({s / 2 + 0.04, s / 2 + 0.06, 1.02 - s, 0.88 - s}, 0.12));
  line(g, {0.26, 0.34}, {0.7, 0.34});
  g.fill(Path::ellipse({0.24, 0.58, 0.1, 0.1}));
  line(g, {0.42, 0.63}, {0.76, 0.63});
}

// A triangle pointing right: start, run.
void play(GraphicsContext& g, double s) {
  Path p;
  p.moveTo({s / 2 + 0.12, 0.12});
  p.lineTo({0.76, 0.5});
  p.lineTo({s / 2 + 0.12, 0.88});
  p.close();
  g.stroke(p);
}

// A square: stop.
void stop(GraphicsContext& g, double s) { g.stroke(Path::roundedRect({s / 2 + 0.12, s / 2 + 0.12, 0.76 - s, 0.76 - s}, 0.1)); }


constexpr Symbol kSymbols[] = {
    {"slider.horizontal.3", 1.2, 1.0, slidersHorizontal3},
    {"bubble.left", 1.2, 1.05, bubbleLeft},
    {"cup.and.saucer.fill", 1.14, 1.0, cupAndSaucerFill},
    {"checkmark.circle.fill", 1.0, 1.0, checkmarkCircleFill},
    {"questionmark.circle.fill", 1.0, 1.0, questionmarkCircleFill},
    {"exclamationmark.triangle.fill", 1.0, 1.0, exclamationmarkTriangleFill},
    {"chevron.up.chevron.down", 0.8, 1.04, chevronUpChevronDown},
    {"paintbrush", 1.1, 1.0, paintbrush},
    {"puzzlepiece.extension", 1.1, 1.0, puzzlepieceExtension},
    {"chart.bar.xaxis", 1.16, 1.0, chartBarXaxis},
    {"ellipsis.circle", 1.0, 1.0, ellipsisCircle},
    {"folder", 1.2, 1.0, folder},
    {"arrow.forward.folder", 1.2, 1.0, arrowForwardFolder},
    {"doc.on.doc", 1.0, 1.0, docOnDoc},
    {"xmark.circle", 1.0, 1.0, xmarkCircle},
    {"doc.plaintext", 0.85, 1.0, docPlaintext},
    {"trash", 0.9, 1.0, trash},
    {"apple.terminal", 1.1, 1.0, appleTerminal},
    {"chevron.left.forwardslash.chevron.right", 1.3, 1.0, chevronsAndSlash},
    {"character.cursor.ibeam", 1.04, 1.0, characterCursorIbeam},
    {"plus.square.on.square", 1.0, 1.0, plusSquareOnSquare},
    {"pencil", 1.0, 1.0, pencil},
    {"arrow.uturn.backward.circle", 1.0, 1.0, arrowUturnBackwardCircle},
    {"arrow.up.circle", 1.0, 1.0, arrowUpCircle},
    {"arrow.down.circle", 1.0, 1.0, arrowDownCircle},
    {"arrow.up.forward.app", 1.0, 1.0, arrowUpForwardApp},
    {"gearshape", 1.0, 1.0, gearshape},
    {"doc.on.clipboard", 0.9, 1.0, docOnClipboard},
    {"text.insert", 1.0, 1.0, textInsert},
    {"filemenu.and.selection", 1.1, 1.0, filemenuAndSelection},
    {"play", 0.9, 1.0, play},
    {"stop", 1.0, 1.0, stop},
};

const Symbol* find(std::string_view name) {
  for (const Symbol& s : kSymbols)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace

bool exists(std::string_view name) { return find(name) != nullptr; }

std::vector<std::string_view> names() {
  std::vector<std::string_view> out;
  for (const Symbol& s : kSymbols) out.push_back(s.name);
  return out;
}

std::optional<Image> named(std::string_view name, const SymbolConfiguration& c) {
  const Symbol* symbol = find(name);
  if (!symbol || !(c.pointSize > 0) || !std::isfinite(c.pointSize)) return std::nullopt;
  Size size{symbol->width * c.pointSize, symbol->height * c.pointSize};
  auto bitmap = BitmapContext::make(size, std::max(c.scale, 1.0));
  if (!bitmap) return std::nullopt;
  GraphicsContext& g = bitmap->context();
  g.scaleBy(c.pointSize, c.pointSize);
  double stroke = strokeWidth(c.weight);
  g.setLineWidth(stroke);
  g.setLineCap(LineCap::round);
  g.setLineJoin(LineJoin::round);
  g.setStrokeColor(c.color);
  g.setFillColor(c.color);
  symbol->draw(g, stroke);
  auto image = bitmap->makeImage();
  if (!image) return std::nullopt;
  return image->withSize(size);
}

}  // namespace platform::SymbolImage

namespace platform {

bool NamedSymbol::choose(std::string_view name, double pointSize, FontWeight weight) {
  name_.clear();
  if (!SymbolImage::exists(name)) return false;
  name_ = std::string(name);
  configuration_.pointSize = pointSize;
  configuration_.weight = weight;
  return true;
}

std::optional<Image> NamedSymbol::image(Color color, double scale) const {
  if (name_.empty()) return std::nullopt;
  SymbolConfiguration look = configuration_;
  look.color = color;
  look.scale = scale;
  return SymbolImage::named(name_, look);
}

Size NamedSymbol::size() const {
  if (name_.empty()) return {};
  auto image = SymbolImage::named(name_, configuration_);
  return image ? image->size() : Size{};
}

}  // namespace platform
