/*
 * Fills a settings group with one row and button for each kind of mail, and a last row that has a
 * label in place of a button. A tap is matched by identifier to its entry in mailRows; system then
 * supplies the facts about the machine, FeedbackMail::url forms the link and open hands it over.
 * Both steps are closures set in the constructor and can be replaced. build appends to buttons_ in
 * the order of mailRows, and button finds a button by that shared position, so the two have to
 * stay in step.
 */
#include "KivoSettings/pages/FeedbackPage.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "KivoSettings/controls/WrappingLabel.h"
#include "QorApp/QorSettingsGroup.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Host.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/Workspace.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace kivo {

namespace {

using platform::LayoutConstraint;
using Kind = FeedbackMail::Kind;

// The identifier also serves as the lookup key in tapped, so it has to be unique among the rows.
struct MailRow {
  Kind kind;
  const char* title;
  const char* note;
  const char* identifier;
};

// In the order of the mail kinds.
constexpr MailRow mailRows[] = {
    {Kind::featureRequest, "Request a Feature", "Suggest something Kivo should do. Opens a new email in your mail app.",
     "kivo.feedback.feature"},
    {Kind::bugReport, "Report a Bug",
     "Tell what went wrong. The email includes Kivo's version, your distribution, kernel and desktop.",
     "kivo.feedback.bug"},
};

std::string textOr(const std::optional<std::string>& text) { return text ? *text : "?"; }

// The first of these environment variables that is set and not empty, else "?".
std::string environmentOr(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "?";
}

// A row of the tab: the title over its note on the leading side, the control at the trailing
// edge. The note wraps short of the control, so a long note never pushes the control out of
// the group.
class FeedbackRow final : public platform::StackView {
 public:
  void layout() override {
    // The base layout gives the control its size and vertical place; then only its x changes. A
    // control 90 wide in a row of 400 moves to 310. This has to come second, or the base layout
    // would undo it.
    platform::StackView::layout();
    const auto& views = arrangedSubviews();
    if (views.size() < 2) return;
    platform::View& control = *views.back();
    platform::Rect frame = control.frame();
    frame.origin.x = bounds().size.width - frame.size.width;
    control.setFrame(frame);
  }
};

std::shared_ptr<platform::StackView> makeFeedbackRow(const std::string& title, const std::string& note,
                                                     platform::ViewRef control, double width) {
  auto titleLabel = platform::TextField::label(title);
  titleLabel->setFont(platform::Font::system(13));
  auto noteLabel = std::make_shared<WrappingLabel>(note);
  noteLabel->setFont(platform::Font::system(11));
  noteLabel->setTextColor(platform::DynamicColor::secondaryLabel());
  constexpr double controlRoom = 140;
  // A row 472 wide leaves 332 for the note. At 200 the difference would be 60, so the lower bound
  // of 100 applies.
  noteLabel->setPreferredMaxLayoutWidth(std::max(100.0, width - controlRoom));
  auto texts = std::make_shared<platform::StackView>();
  texts->setOrientation(platform::StackView::Orientation::vertical);
  texts->setAlignment(platform::StackView::Alignment::leading);
  texts->setSpacing(2);
  texts->addArrangedSubview(titleLabel);
  // The title's text sits inside its label's two-point padding; the note lines up with it.
  auto noteHolder = std::make_shared<platform::StackView>();
  noteHolder->setEdgeInsets({0, platform::TextField::horizontalPadding, 0, 0});
  noteHolder->addArrangedSubview(noteLabel);
  texts->addArrangedSubview(noteHolder);
  auto row = std::make_shared<FeedbackRow>();
  row->setOrientation(platform::StackView::Orientation::horizontal);
  row->setAlignment(platform::StackView::Alignment::centerY);
  row->setSpacing(4);
  row->addArrangedSubview(texts);
  // The control has to be added last, because FeedbackRow moves the last arranged view to the
  // trailing edge.
  row->addArrangedSubview(std::move(control));
  row->setTranslatesAutoresizingMaskIntoConstraints(false);
  LayoutConstraint::activate({platform::widthAnchor(*row).equalToConstant(width)});
  return row;
}

}  // namespace

FeedbackPage::FeedbackPage() {
  open = [](const platform::URL& url) { (void)platform::SystemPlatform::get<platform::Workspace>().open(url); };
  system = [] { return systemInfo(); };
}

FeedbackPage::~FeedbackPage() { *alive_ = false; }

void FeedbackPage::build(qor::QorSettingsContentView& content, double width) {
  auto group = content.addGroup();
  // The buttons are shared with the content view and may outlast the page. The closures hold the
  // page by plain pointer, so they first check that alive_ still exists.
  std::weak_ptr<bool> alive = alive_;
  auto addRow = [&](const std::string& title, const std::string& note, platform::ViewRef control) {
    group->addWideRow(makeFeedbackRow(title, note, std::move(control), width - 28));
  };
  for (const MailRow& mail : mailRows) {
    auto button = std::make_shared<platform::Button>("New Email\u2026");
    button->setIdentifier(mail.identifier);
    button->setAccessibilityIdentifier(mail.identifier);
    button->onAction = [this, alive](platform::Control& sender) {
      if (!alive.expired()) tapped(sender);
    };
    buttons_.push_back(button);
    addRow(mail.title, mail.note, button);
  }
  auto soon = platform::TextField::label("Coming soon");
  soon->setFont(platform::Font::system(13));
  soon->setTextColor(platform::DynamicColor::secondaryLabel());
  soon->setIdentifier("kivo.feedback.discord");
  soon->setAccessibilityIdentifier("kivo.feedback.discord");
  addRow("Join the Discord", "Ask questions and talk with other Kivo users.", soon);
}

void FeedbackPage::tapped(platform::Control& sender) {
  for (const MailRow& mail : mailRows) {
    if (sender.identifier() != mail.identifier) continue;
    // The facts are gathered at each tap, not when the page is built. An emptied system closure
    // falls back to systemInfo.
    FeedbackMail::SystemInfo info = system ? system() : systemInfo();
    auto link = FeedbackMail::url(mail.kind, FeedbackMail::supportAddress, info);
    // Without a link, or with one that does not parse, the tap ends with nothing opened.
    if (!link) return;
    auto url = platform::URL::parse(*link);
    if (url && open) open(*url);
    return;
  }
}

platform::Button* FeedbackPage::button(Kind kind) const {
  // Before build has run, buttons_ is empty and the result is null. The pointer returned is
  // borrowed from the page.
  for (std::size_t i = 0; i < buttons_.size() && i < std::size(mailRows); ++i) {
    if (mailRows[i].kind == kind) return buttons_[i].get();
  }
  return nullptr;
}

// Finds the app that encloses a helper bundle: "/opt/Kivo.app/Contents/Helpers/Settings.app" gives
// "/opt/Kivo.app". A path without Contents/Helpers above it comes back normalized.
std::filesystem::path FeedbackPage::appBundlePath(const std::filesystem::path& runningBundle) {
  std::filesystem::path folder = runningBundle.lexically_normal();
  // A trailing slash survives lexically_normal and leaves the file name empty. Dropping it keeps
  // the parent steps below from being one level off.
  if (!folder.has_filename()) folder = folder.parent_path();
  std::filesystem::path helpers = folder.parent_path();
  std::filesystem::path contents = helpers.parent_path();
  if (helpers.filename() == "Helpers" && contents.filename() == "Contents") return contents.parent_path();
  return folder;
}

FeedbackMail::SystemInfo FeedbackPage::systemInfo() { return systemInfo(platform::Bundle::main().bundlePath()); }

FeedbackMail::SystemInfo FeedbackPage::systemInfo(const std::filesystem::path& runningBundle) {
  // The app bundle's facts, else the running program's own, else none.
  std::optional<platform::Bundle> bundle = platform::Bundle::open(appBundlePath(runningBundle));
  // A bundle that opens but has an empty dictionary counts as not found. If the running one does
  // not open either, version and build become "?".
  if (!bundle || bundle->infoDictionary().empty()) bundle = platform::Bundle::open(runningBundle);
  FeedbackMail::SystemInfo info;
  info.version = textOr(bundle ? bundle->shortVersion() : std::nullopt);
  info.build = textOr(bundle ? bundle->version() : std::nullopt);
  // The distribution's own name for itself and its version ("Debian GNU/Linux 12 (bookworm)").
  info.distribution = platform::Host::systemName();
  struct utsname kernel {};
  // A sysname of "Linux" and a release of "6.1.0" give "Linux 6.1.0".
  info.kernel = ::uname(&kernel) == 0 ? std::string(kernel.sysname) + " " + kernel.release : "?";
  // The desktop as the session names it ("GNOME", "KDE", "XFCE"; a list such as
  // "ubuntu:GNOME" stays whole), and how it is shown ("x11", "wayland").
  info.desktop = environmentOr({"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"});
  info.session = environmentOr({"XDG_SESSION_TYPE"});
  // Wayland is tested first because a Wayland session often sets DISPLAY too, for X11 programs; in
  // the other order it would be reported as x11. Both tests run only when XDG_SESSION_TYPE gave
  // nothing.
  if (info.session == "?" && std::getenv("WAYLAND_DISPLAY") != nullptr) info.session = "wayland";
  if (info.session == "?" && std::getenv("DISPLAY") != nullptr) info.session = "x11";
  return info;
}

}  // namespace kivo
