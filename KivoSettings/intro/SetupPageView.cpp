#include "KivoSettings/intro/SetupPageView.h"

#include <cmath>

#include "KivoSettings/intro/SetupAnimations.h"
#include "KivoSettings/intro/SetupPressButton.h"
#include "KivoSettings/intro/SetupScatter.h"
#include "KivoSettings/intro/SetupSpinner.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MediaTiming.h"
#include "shared/SetupPen.h"

namespace kivo {

namespace {
using platform::Font;
using platform::FontWeight;
using platform::Rect;

std::shared_ptr<platform::TextField> makeLabel(std::string text, Font font, platform::DynamicColor color,
                                               platform::TextAlignment alignment = platform::TextAlignment::left) {
  auto label = platform::TextField::label(std::move(text));
  label->setFont(std::move(font));
  label->setTextColor(std::move(color));
  label->setAlignment(alignment);
  return label;
}

double textWidth(std::string_view text, const Font& font) {
  return platform::TextLayout::measure(platform::AttributedString(std::string(text), platform::TextAttributes{font}))
      .width;
}

double roundHalfAway(double x) { return std::round(x); }

platform::Size fitting(const platform::View& view) { return view.fittingSize(); }
}  // namespace

const platform::Path& SetupPageView::checkPath() {
  static const platform::Path path = [] {
    platform::Path p;
    p.moveTo({2, 7.5});
    p.lineTo({5.5, 11});
    p.lineTo({12, 3});
    return p;
  }();
  return path;
}

const platform::Path& SetupPageView::crossPath() {
  static const platform::Path path = [] {
    platform::Path p;
    p.moveTo({3, 3});
    p.lineTo({11, 11});
    p.moveTo({11, 3});
    p.lineTo({3, 11});
    return p;
  }();
  return path;
}

platform::Path SetupPageView::underlinePath(platform::Size size) {
  platform::Path p;
  p.moveTo({4, 15});
  p.curveTo({40, 7}, {70, 21}, {110, 13});
  p.curveTo({150, 5}, {174, 4}, {206, 13});
  p.curveTo({238, 22}, {260, 19}, {296, 9});
  return p.transformed(platform::AffineTransform::scaling(size.width / 300, size.height / 24));
}

SetupPageView::SetupPageView(Setup::Page page, std::weak_ptr<SetupControls> owner)
    : page_(page), owner_(std::move(owner)), underline_(platform::ShapeLayer::make()), doodle_(platform::Layer::make()) {
  const auto& text = Setup::text(page);
  heading_ = makeLabel(std::string(text.heading), Font::system(24, FontWeight::bold), platform::DynamicColor::label(),
                       platform::TextAlignment::center);
  body_ = std::make_shared<SetupTextLabel>(Setup::body(page), Font::system(14),
                                           platform::DynamicColor::secondaryLabel(), platform::TextAlignment::center);
  addSubview(heading_);
  addSubview(body_);
  setWantsLayer(true);
  underline_->setImplicitAnimationsEnabled(false);
  underline_->setFillColor(std::nullopt);
  underline_->setLineWidth(2.6);
  underline_->setLineCap(platform::LineCap::round);
  underline_->setStrokeEnd(0);
  layer()->addSublayer(underline_);
  doodle_->setImplicitAnimationsEnabled(false);
  doodle_->setFrame({0, 0, 30, 30});
  for (const auto& path : SetupDoodles::paths(text.doodle, 30, text.doodleAngle)) {
    auto stroke = makePenStroke(path, 2.125);
    stroke->setFrame({0, 0, 30, 30});
    doodle_->addSublayer(stroke);
    doodleStrokes_.push_back(stroke);
  }
  layer()->addSublayer(doodle_);

  auto controls = owner_.lock();
  if (!controls) return;
  switch (page) {
    case Setup::Page::shortcut: {
      if (controls->recorder) addSubview(controls->recorder);
      hint_ = makeLabel("Click to record", Font::system(11), platform::DynamicColor::tertiaryLabel(),
                        platform::TextAlignment::center);
      hint_->setIdentifier("kivo.setupShortcutHint");
      addSubview(hint_);
      break;
    }
    case Setup::Page::login: {
      loginLabel_ = platform::TextField::label("Open at login");
      loginLabel_->setIdentifier("kivo.setupLoginLabel");
      addSubview(loginLabel_);
      if (controls->loginSwitch) addSubview(controls->loginSwitch);
      break;
    }
    case Setup::Page::access: {
      for (auto access : Setup::shownAccesses) {
        auto label = makeLabel(std::string(Setup::title(access)), Font::system(13), platform::DynamicColor::label());
        addSubview(label);
        accessLabels_.push_back(label);
        accessRows_.push_back(access);
        auto i = static_cast<std::size_t>(access);
        if (i < 3) {
          if (controls->badges[i]) addSubview(controls->badges[i]);
          if (controls->spinners[i]) addSubview(controls->spinners[i]);
          if (controls->buttons[i]) addSubview(controls->buttons[i]);
        } else if (controls->allowAccessButton) {
          addSubview(controls->allowAccessButton);
        }
      }
      for (const auto& name : Setup::folderNames()) {
        auto label = makeLabel(name, Font::system(12), platform::DynamicColor::secondaryLabel());
        label->setHidden(true);
        addSubview(label);
        auto mark = platform::ShapeLayer::make();
        mark->setImplicitAnimationsEnabled(false);
        mark->setFillColor(std::nullopt);
        mark->setLineWidth(2);
        mark->setLineCap(platform::LineCap::round);
        mark->setLineJoin(platform::LineJoin::round);
        mark->setStrokeEnd(0);
        layer()->addSublayer(mark);
        rows_.push_back({label, mark});
      }
      break;
    }
  }
}

void SetupPageView::layout() {
  View::layout();
  double midX = bounds().midX();
  auto h = fitting(*heading_);
  heading_->setFrame({midX - h.width / 2, 20, h.width, h.height});
  body_->preferredMaxLayoutWidth = 410;
  auto b = fitting(*body_);
  body_->setFrame({midX - b.width / 2, heading_->frame().maxY() + 8, b.width, b.height});
  double top = body_->frame().maxY() + 20;
  auto controls = owner_.lock();
  if (controls) {
    switch (page_) {
      case Setup::Page::shortcut:
        if (controls->recorder) controls->recorder->setFrame({midX - 90, top, 180, 30});
        if (hint_) {
          auto s = fitting(*hint_);
          hint_->setFrame({midX - s.width / 2, top + 36, s.width, s.height});
        }
        break;
      case Setup::Page::login:
        if (loginLabel_) {
          auto s = fitting(*loginLabel_);
          double total = s.width + 12 + 30;
          loginLabel_->setFrame({midX - total / 2, top + (18 - s.height) / 2, s.width, s.height});
          if (controls->loginSwitch) controls->loginSwitch->setFrame({loginLabel_->frame().maxX() + 12, top, 30, 18});
        }
        break;
      case Setup::Page::access: layoutAccess(midX, top, *controls); break;
    }
  }
  placeUnderlineAndDoodle();
}

void SetupPageView::layoutAccess(double midX, double top, const SetupControls& controls) {
  auto buttonOf = [&controls](Setup::Access access) -> platform::Button* {
    auto i = static_cast<std::size_t>(access);
    return i < 3 ? controls.buttons[i].get() : controls.allowAccessButton.get();
  };
  double labelWidth = 0, buttonWidth = 0;
  for (auto& l : accessLabels_) labelWidth = std::max(labelWidth, std::ceil(fitting(*l).width));
  for (auto access : accessRows_)
    if (auto* b = buttonOf(access)) buttonWidth = std::max(buttonWidth, std::ceil(fitting(*b).width));
  double left = roundHalfAway(midX - (labelWidth + 16 + 16 + 8 + buttonWidth) / 2);
  double slot = left + labelWidth + 16;
  double buttonX = slot + 16 + 8;
  Rect lastButton;
  for (std::size_t row = 0; row < accessRows_.size() && row < accessLabels_.size(); ++row) {
    auto i = static_cast<std::size_t>(accessRows_[row]);
    double y = top + 30 * static_cast<double>(row);
    Rect r{buttonX, y, 0, 22};
    if (auto* button = buttonOf(accessRows_[row])) {
      auto s = fitting(*button);
      r = {buttonX, y, std::ceil(s.width), s.height};
      button->setFrame(r);
    }
    lastButton = r;
    auto s = fitting(*accessLabels_[row]);
    accessLabels_[row]->setFrame({left, r.midY() - s.height / 2, std::ceil(s.width), s.height});
    if (i < 3) {
      if (auto& badge = controls.badges[i]) {
        auto bs = fitting(*badge);
        badge->setFrame({slot + (16 - bs.width) / 2, r.midY() - bs.height / 2, bs.width, bs.height});
      }
      if (auto& spinner = controls.spinners[i]) spinner->setFrame({slot, r.midY() - 8, 16, 16});
    }
  }
  double run = 0;
  std::vector<double> widths;
  for (auto& row : rows_) {
    double w = std::ceil(fitting(*row.label).width);
    widths.push_back(w);
    run += w + 4 + 14;
  }
  if (!rows_.empty()) run += 16 * static_cast<double>(rows_.size() - 1);
  double x = roundHalfAway(midX - run / 2);
  double y = lastButton.maxY() + 10;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    double lh = fitting(*rows_[i].label).height;
    rows_[i].label->setFrame({x, y, widths[i], lh});
    double markX = x + widths[i] + 4;
    rows_[i].mark->setFrame({markX, y + (lh - 14) / 2, 14, 14});
    x = markX + 30;
  }
}

void SetupPageView::placeUnderlineAndDoodle() {
  const auto& text = Setup::text(page_);
  const Font& font = heading_->font();
  std::string heading = heading_->stringValue();
  auto at = heading.find(text.underlined);
  if (at == std::string::npos) return;
  double whole = textWidth(heading, font);
  double prefix = textWidth(std::string_view(heading).substr(0, at), font);
  double word = textWidth(text.underlined, font);
  double x0 = heading_->frame().midX() - whole / 2;
  double wordStart = x0 + prefix;
  double size = font.size();
  platform::Transaction::begin();
  platform::Transaction::setDisableActions(true);
  Rect frame{wordStart - 0.01 * word, heading_->frame().maxY() - 0.14 * size, 1.02 * word, 0.24 * size};
  underline_->setFrame(frame);
  underline_->setPath(underlinePath(frame.size));
  underline_->setStrokeColor(SetupAnimations::resolve(*this, setupBlue()));
  double capMiddle =
      heading_->frame().minY() + heading_->firstBaselineOffsetFromTop().value_or(size) - font.metrics().capHeight / 2;
  doodle_->setFrame({x0 + whole + 0.25 * size, capMiddle - 15, 30, 30});
  auto ink = SetupAnimations::resolve(*this, setupPen());
  for (auto& s : doodleStrokes_) s->setStrokeColor(ink);
  platform::Transaction::commit();
}

void SetupPageView::drawIn(bool animated) {
  layoutSubtreeIfNeeded();
  layout();
  underline_->setStrokeEnd(1);
  for (auto& s : doodleStrokes_) s->setStrokeEnd(1);
  if (!animated) return;
  double now = platform::mediaTime();
  SetupAnimations::drawStroke(*underline_, now, 0.24);
  double t = 0.24;
  auto durations = SetupDoodles::strokeFractions(Setup::text(page_).doodle);
  for (std::size_t j = 0; j < std::min(durations.size(), doodleStrokes_.size()); ++j) {
    SetupAnimations::drawStroke(*doodleStrokes_[j], now + t, durations[j]);
    t += durations[j];
  }
}

void SetupPageView::showFolders(const Setup::Folders& folders, bool animated) {
  layoutSubtreeIfNeeded();
  bool flags[3] = {folders.desktop, folders.documents, folders.downloads};
  double now = platform::mediaTime();
  for (std::size_t i = 0; i < rows_.size() && i < 3; ++i) {
    auto& row = rows_[i];
    row.label->setHidden(false);
    row.mark->setPath(flags[i] ? checkPath() : crossPath());
    auto color = SetupAnimations::resolve(*this, flags[i] ? systemGreen() : platform::DynamicColor::systemRed());
    row.mark->setStrokeColor(color);
    row.mark->setStrokeEnd(1);
    if (animated) SetupAnimations::drawStroke(*row.mark, now + 0.13 * static_cast<double>(i), 0.26);
  }
  if (auto controls = owner_.lock(); controls && controls->allowAccessButton) {
    controls->allowAccessButton->setEnabled(false);
  }
}

}  // namespace kivo
