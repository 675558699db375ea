/*
 * Runs the web search settings page, keeping the controls and one WebSearchSettings value in step.
 * Settings from outside enter through apply, which fills the controls without calling onChange.
 * Changes by the user go the other way: a handler updates settings_, refreshes the restore button
 * and hands the whole value to onChange. Browsers are found beforehand by InstalledBrowsers::find
 * and passed in, and their icons are looked up on demand and cached. The constructor must call
 * build before anything that touches the pop-up items or the address row.
 */
#include "KivoSettings/pages/WebSearchOverlay.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/PopUpChoices.h"
#include "core/search/AppNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/URL.h"
#include "platform/system/Workspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/LayoutConstraint.h"

namespace kivo {

namespace {

// Matched by position with SearchEngines::all, so an engine added or moved there needs the same
// change here.
constexpr const char* engineTitles[] = {"Google", "DuckDuckGo", "Bing", "Kagi", "Custom"};

// Only the ends are trimmed: "  a b " becomes "a b". Text of nothing but blanks returns early,
// because substr with npos would throw.
std::string trimmedSpacesAndTabs(const std::string& text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::shared_ptr<WrappingLabel> makeNote(const std::string& text) {
  auto note = std::make_shared<WrappingLabel>(text);
  note->setFont(platform::Font::system(11));
  note->setTextColor(platform::DynamicColor::secondaryLabel());
  note->setMaximumNumberOfLines(2);
  return note;
}

// A row of the page: the title over its note at the leading edge, the control at the trailing
// edge, both centred vertically; the texts take what the control leaves of the row. A control
// given a width keeps it; one given a limit is as wide as it needs up to that limit.
class WebSearchRow final : public platform::View {
 public:
  struct ControlWidth {
    double points;
    bool isLimit;
  };

  WebSearchRow(const std::string& title, std::shared_ptr<WrappingLabel> note, platform::ViewRef control,
               ControlWidth controlWidth, double width)
      : title_(platform::TextField::label(title)),
        note_(std::move(note)),
        control_(std::move(control)),
        controlWidth_(controlWidth),
        width_(width) {
    title_->setFont(platform::Font::system(13));
    addSubview(title_);
    addSubview(note_);
    addSubview(control_);
    setTranslatesAutoresizingMaskIntoConstraints(false);
    platform::LayoutConstraint::activate({platform::widthAnchor(*this).equalToConstant(width)});
  }
  bool isFlipped() const override { return true; }
  // The note is fitted first, since its height depends on the width at which it wraps.
  platform::Size intrinsicContentSize() const override {
    fitNote();
    return {width_, std::max(textsHeight(), control_->fittingSize().height)};
  }
  void layout() override {
    double height = bounds().size.height;
    double controlHeight = control_->fittingSize().height;
    double controlWidth = this->controlWidth();
    control_->setFrame({bounds().size.width - controlWidth, (height - controlHeight) / 2, controlWidth, controlHeight});
    fitNote();
    // The two texts are centred as one block. In a row 60 high with a title of 16 and a note of 14
    // the block is 32 high, so the title starts at 14 and the note at 32.
    double y = (height - textsHeight()) / 2;
    double titleHeight = title_->intrinsicContentSize().height;
    title_->setFrame({0, y, std::min(textWidth(), title_->intrinsicContentSize().width), titleHeight});
    // The label's text stands its padding in from its edge; the note lines up with it.
    double inset = platform::TextField::horizontalPadding;
    note_->setFrame({inset, y + titleHeight + 2, textWidth() - inset, note_->intrinsicContentSize().height});
  }

 private:
  // A limited control is rounded up to whole points before the limit applies: with a limit of 236,
  // a fitting width of 180.3 gives 181 and one of 300 gives 236.
  double controlWidth() const {
    if (!controlWidth_.isLimit) return controlWidth_.points;
    return std::min(std::ceil(control_->fittingSize().width), controlWidth_.points);
  }
  // Takes the control and a gap of 4 from the row: a row of 472 with a control of 240 leaves 228
  // for the texts.
  double textWidth() const { return width_ - controlWidth() - 4; }
  // The note wraps in what the control leaves, which changes with a pop-up's items.
  void fitNote() const {
    double width = textWidth() - platform::TextField::horizontalPadding;
    // Both measuring and layout come through here, so the label is touched only when the width
    // really differs.
    if (note_->preferredMaxLayoutWidth() != width) note_->setPreferredMaxLayoutWidth(width);
  }
  double textsHeight() const {
    return title_->intrinsicContentSize().height + 2 + note_->intrinsicContentSize().height;
  }
  std::shared_ptr<platform::TextField> title_;
  std::shared_ptr<WrappingLabel> note_;
  platform::ViewRef control_;
  ControlWidth controlWidth_;
  double width_;
};

std::shared_ptr<platform::TextField> makeField(const std::string& placeholder, platform::TextAlignment alignment) {
  auto field = std::make_shared<platform::TextField>();
  field->setPlaceholderString(placeholder);
  field->setFont(platform::Font::system(12));
  field->setBezelStyle(platform::TextField::BezelStyle::rounded);
  field->setAlignment(alignment);
  field->setTruncation(platform::TextTruncation::tail);
  return field;
}

}  // namespace

std::string WebSearchOverlay::hintText() {
  return "Your search address, with " + std::string(WebSearch::placeholder) + " where your text goes.";
}

std::string WebSearchOverlay::warningText() {
  return "Not saved: must be a full http or https address and contain " + std::string(WebSearch::placeholder) + ".";
}

// Gathers candidate paths from the desktop's handlers and from the entries' own MIME types, then
// turns each path into a browser with an identifier, a name and a path. A path that yields no
// identifier is left out, because the settings store a browser by its identifier.
WebSearchOverlay::InstalledBrowsers WebSearchOverlay::InstalledBrowsers::find(platform::Workspace& workspace,
                                                                              const std::vector<std::string>& languages) {
  InstalledBrowsers found;
  auto sample = platform::URL::parse(sampleAddress);
  if (!sample) return found;
  // On the desktop an app is its desktop entry: its id is the identifier and its Name in the
  // user's language the name; bundles carry both inside.
  std::map<std::filesystem::path, platform::DesktopApplication> entries;
  // emplace takes both arguments by reference, and the pair builds its key before its value, so
  // the path is copied before the application is moved from. If two applications share a path, the
  // first stays.
  for (auto& app : workspace.applications()) entries.emplace(app.path, std::move(app));
  std::vector<WebBrowser> all;
  // The desktop's handler list (mimeinfo.cache) first, then every entry that says it opens web
  // addresses: the cache names only the browsers installed before it was last rebuilt.
  std::vector<std::filesystem::path> handlers = workspace.urlsForApplicationsToOpen(*sample);
  for (const auto& [path, app] : entries) {
    bool web = std::ranges::any_of(app.mimeTypes, [](const std::string& type) {
      return type == "x-scheme-handler/https" || type == "x-scheme-handler/http";
    });
    // Only paths not yet listed are added, and at the end, so the order of the handler list is
    // kept.
    if (web && std::ranges::find(handlers, path) == handlers.end()) handlers.push_back(path);
  }
  for (const auto& path : handlers) {
    // A desktop entry counts only with an identifier; otherwise the path gets a second chance as a
    // bundle below. An entry without a name takes the name derived from its path.
    if (auto entry = entries.find(path); entry != entries.end() && !entry->second.identifier.empty()) {
      std::string name = entry->second.name.empty() ? AppNames::shownName(path.string(), languages) : entry->second.name;
      all.push_back({entry->second.identifier, name, path.string()});
      continue;
    }
    auto bundle = platform::Bundle::open(path);
    if (!bundle) continue;
    auto identifier = bundle->identifier();
    if (!identifier) continue;
    all.push_back({*identifier, AppNames::shownName(path.string(), languages), path.string()});
  }
  found.browsers = WebBrowser::uniqued(all);
  // The default is asked for separately and kept as a path, so it can be set even when that
  // application did not make it into the list.
  if (auto path = workspace.urlForApplicationToOpen(*sample)) found.defaultPath = path->string();
  return found;
}

WebSearchOverlay::WebSearchOverlay(platform::ViewRef header, InstalledBrowsers browsers, double sectionWidth,
                                   std::function<std::optional<platform::Image>(const std::string&)> lookUpIcon,
                                   std::function<std::optional<platform::Image>()> genericIcon)
    : FeaturePage("kivo.webSearchOverlay", "kivo.webSearchOverlay.done", std::move(header), sectionWidth),
      enginePopUp_(std::make_shared<platform::PopUpButton>()),
      templateField_(makeField("https://www.example.com/search?q=" + std::string(WebSearch::placeholder),
                               platform::TextAlignment::left)),
      aliasField_(makeField("None", platform::TextAlignment::center)),
      browserPopUp_(std::make_shared<platform::PopUpButton>()),
      browsers_(std::move(browsers)),
      lookUpIcon_(std::move(lookUpIcon)),
      genericIcon_(std::move(genericIcon)),
      templateNote_(makeNote(hintText())),
      restoreButton_(std::make_shared<platform::Button>("Restore Defaults")) {
  build();
  // The controls are shared and may outlive the page. The actions hold the flag weakly and do
  // nothing once it is gone, so they do not reach through a dangling this.
  std::weak_ptr<bool> alive = alive_;
  enginePopUp_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) engineChanged();
  };
  browserPopUp_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) browserChanged();
  };
  // Fills the pop-up from the default settings, so the page has its browser choices before the
  // first apply.
  showBrowserChoices(settings_.browser);
  templateField_->setDelegate(this);
  aliasField_->setDelegate(this);
  restoreButton_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) restoreTapped();
  };
  restoreButton_->setEnabled(false);
  setFooter(restoreButton_);
  showAddressRow();
}

WebSearchOverlay::~WebSearchOverlay() {
  *alive_ = false;
  // The fields hold the page as their delegate and are shared, so they must let go of it before it
  // is destroyed.
  templateField_->setDelegate(nullptr);
  aliasField_->setDelegate(nullptr);
}

void WebSearchOverlay::build() {
  identify(*enginePopUp_, "kivo.webSearchOverlay.engine");
  identify(*templateField_, "kivo.webSearchOverlay.template");
  identify(*templateNote_, "kivo.webSearchOverlay.templateWarning");
  identify(*aliasField_, "kivo.webSearchOverlay.alias");
  identify(*browserPopUp_, "kivo.webSearchOverlay.browser");
  identify(*restoreButton_, "kivo.webSearchOverlay.restore");
  for (std::size_t i = 0; i < std::size(SearchEngines::all); ++i) {
    enginePopUp_->addItemWithTitle(engineTitles[i]);
    // Each item carries its engine's raw value, which engineChanged reads back; the choice
    // therefore does not depend on the title.
    enginePopUp_->itemAtIndex(static_cast<int>(i))
        ->setRepresentedObject(std::string(SearchEngines::rawValue(SearchEngines::all[i])));
  }
  double rowWidth = sectionWidth() - 28;
  auto addGroup = [this] {
    auto group = content().addGroup();
    group->setTranslatesAutoresizingMaskIntoConstraints(false);
    platform::LayoutConstraint::activate({platform::widthAnchor(*group).equalToConstant(sectionWidth())});
    return group;
  };
  engineGroup_ = addGroup();
  engineGroup_->addWideRow(std::make_shared<WebSearchRow>("Search engine", makeNote("When nothing matches, Enter searches here."),
                                                          enginePopUp_, WebSearchRow::ControlWidth{rowWidth / 2, true}, rowWidth));
  auto templateRow = std::make_shared<WebSearchRow>("Address", templateNote_, templateField_, WebSearchRow::ControlWidth{240, false}, rowWidth);
  identify(*templateRow, "kivo.webSearchOverlay.templateRow");
  // Kept so that showAddressRow can hide this one row; engineGroup_ is held as well, since the
  // hiding goes through the group.
  templateGridRow_ = &engineGroup_->addWideRow(templateRow);
  // The browser pop-up is filled later; its names may be long, so it never takes more than half
  // the row.
  auto browserRow = std::make_shared<WebSearchRow>(
      "Browser", makeNote("For web searches and addresses you type. Bookmarks open in the browser they came from."),
      browserPopUp_, WebSearchRow::ControlWidth{rowWidth / 2, true}, rowWidth);
  engineGroup_->addWideRow(browserRow);
  auto aliasGroup = addGroup();
  aliasGroup->addWideRow(std::make_shared<WebSearchRow>(
      "Alias", makeNote("Type it and a space to search the web, even when an app has the same name."), aliasField_, WebSearchRow::ControlWidth{112, false},
      rowWidth));
}

void WebSearchOverlay::apply(const std::optional<SettingsReply>& reply, bool) {
  // Only a reply that is enabled passes its settings on. A missing reply, or one that is not
  // enabled, arrives as no settings and disables the controls.
  apply(reply && reply->isEnabled == true ? reply->webSearch : std::nullopt);
}

void WebSearchOverlay::apply(std::optional<WebSearchSettings> settings) {
  // Without settings the defaults take their place, which also leaves the restore button disabled
  // at the end.
  settings_ = settings.value_or(WebSearchSettings{});
  bool available = settings.has_value();
  for (platform::Control* control : std::initializer_list<platform::Control*>{
           enginePopUp_.get(), templateField_.get(), aliasField_.get(), browserPopUp_.get()}) {
    control->setEnabled(available);
  }
  auto engine = std::find(std::begin(SearchEngines::all), std::end(SearchEngines::all), settings_.engine);
  // An engine missing from the list selects the first item, while settings_ keeps the value it was
  // given.
  enginePopUp_->selectItemAtIndex(engine == std::end(SearchEngines::all)
                                      ? 0
                                      : static_cast<int>(engine - std::begin(SearchEngines::all)));
  templateField_->setStringValue(settings_.customTemplate);
  aliasField_->setStringValue(settings_.alias);
  showBrowserChoices(settings_.browser);
  // The fields have just been overwritten, so a warning about earlier typing no longer applies.
  templateNote_->setText(hintText());
  showAddressRow();
  updateRestore();
}

void WebSearchOverlay::engineChanged() {
  std::optional<SearchEngine> engine;
  if (auto* item = enginePopUp_->selectedItem()) {
    if (const auto* name = std::any_cast<std::string>(&item->representedObject())) {
      engine = SearchEngines::fromRawValue(*name);
    }
  }
  // Without a selected item, a stored string or a known raw value, the choice falls back to
  // Google.
  settings_.engine = engine.value_or(SearchEngine::google);
  showAddressRow();
  templateNote_->setText(hintText());
  updateRestore();
  // Sent even when the same engine is chosen again: choosing is the person's word for it.
  if (onChange) onChange(settings_);
}

void WebSearchOverlay::browserChanged() {
  std::string identifier;
  if (auto* item = browserPopUp_->selectedItem()) {
    if (const auto* value = std::any_cast<std::string>(&item->representedObject())) identifier = *value;
  }
  // Choosing the same browser again sends nothing, unlike choosing the same engine. An item
  // without a stored string counts as the empty identifier, which stands for the default browser.
  if (identifier == settings_.browser) return;
  settings_.browser = identifier;
  updateRestore();
  if (onChange) onChange(settings_);
}

// Both text fields report here and are told apart by the identifiers given in build. Text is taken
// over when editing ends, not with each key.
void WebSearchOverlay::controlTextDidEndEditing(platform::TextField& field) {
  if (field.identifier() == "kivo.webSearchOverlay.template") {
    std::string text = trimmedSpacesAndTabs(field.stringValue());
    // An address that cannot search is not stored; what was typed stays for mending.
    if (!text.empty() && !SearchEngines::isValidTemplate(text)) {
      templateNote_->setText(warningText());
      return;
    }
    templateNote_->setText(hintText());
    // The trimmed text is written back before the comparison, so stray blanks vanish from the
    // field even when the setting itself is unchanged.
    field.setStringValue(text);
    if (text == settings_.customTemplate) return;
    settings_.customTemplate = text;
    updateRestore();
    if (onChange) onChange(settings_);
  } else if (field.identifier() == "kivo.webSearchOverlay.alias") {
    std::string alias = trimmedSpacesAndTabs(field.stringValue());
    field.setStringValue(alias);
    if (alias == settings_.alias) return;
    settings_.alias = alias;
    updateRestore();
    if (onChange) onChange(settings_);
  }
}

void WebSearchOverlay::restoreTapped() {
  auto* host = window();
  // The question is asked on the page's window, so without one nothing happens.
  if (!host) return;
  confirmRestoreDefaults("Go back to Google and the default browser, and remove your alias and custom search address?",
                         "This can\u2019t be undone.", *host, alive_, [this] { restoreDefaults(); });
}

void WebSearchOverlay::restoreDefaults() {
  // With the defaults already in place there is nothing to reset, and onChange stays silent.
  if (settings_ == WebSearchSettings{}) return;
  settings_ = WebSearchSettings{};
  // Relies on the default engine being the first in SearchEngines::all.
  enginePopUp_->selectItemAtIndex(0);
  templateField_->setStringValue("");
  aliasField_->setStringValue("");
  showBrowserChoices(settings_.browser);
  templateNote_->setText(hintText());
  showAddressRow();
  updateRestore();
  if (onChange) onChange(settings_);
}

void WebSearchOverlay::showBrowserChoices(const std::string& chosen) {
  // The empty identifier comes first, so the default browser is offered even when no browser was
  // found.
  std::vector<std::string> identifiers = {""};
  std::map<std::string, std::string> names;
  for (const auto& browser : browsers_.browsers) {
    identifiers.push_back(browser.bundleIdentifier);
    names.emplace(browser.bundleIdentifier, browser.name);  // the first of a repeated identifier wins
  }
  PopUpChoices::setBrowserChoices(*browserPopUp_, identifiers, chosen, names);
  // Goes through the items the pop-up really holds, not the identifiers passed in, and reads each
  // item's own identifier, so an icon cannot slip to a neighbouring row.
  for (int i = 0; i < static_cast<int>(browserPopUp_->numberOfItems()); ++i) {
    auto* item = browserPopUp_->itemAtIndex(i);
    const auto* identifier = std::any_cast<std::string>(&item->representedObject());
    item->setImage(browserIcon(identifier ? *identifier : std::string()));
  }
  // Comes after the loop, so that the closed pop-up reflects the images just set on its items.
  browserPopUp_->synchronizeTitleAndSelectedItem();
}

// Finds the application's path, asks for its icon and scales that to 16 by 16 points. The empty
// identifier uses the default browser's path; any other takes the path of the first listed browser
// that matches.
std::optional<platform::Image> WebSearchOverlay::browserIcon(const std::string& identifier) {
  // A stored empty result is returned as well, so a lookup that found no icon is not repeated.
  if (auto cached = browserIcons_.find(identifier); cached != browserIcons_.end()) return cached->second;
  std::optional<std::string> path;
  if (identifier.empty()) {
    path = browsers_.defaultPath;
  } else {
    for (const auto& browser : browsers_.browsers) {
      if (browser.bundleIdentifier == identifier) {
        path = browser.path;
        break;
      }
    }
  }
  std::optional<platform::Image> icon;
  // The generic icon serves only identifiers without a path, such as a chosen browser that is not
  // in the list. A known path whose lookup finds nothing stays without an icon.
  if (path) {
    std::error_code error;
    // Symbolic links are resolved first, so the lookup gets the path of the real file. If
    // resolving fails, the path is used as it was found.
    auto resolved = std::filesystem::weakly_canonical(*path, error);
    if (lookUpIcon_) icon = lookUpIcon_(error ? *path : resolved.string());
  } else if (genericIcon_) {
    icon = genericIcon_();
  }
  if (icon) icon = icon->withSize({16, 16});
  browserIcons_.emplace(identifier, icon);
  return icon;
}

void WebSearchOverlay::showAddressRow() {
  if (engineGroup_ && templateGridRow_) {
    // The address matters only for the custom engine. Hiding the row leaves customTemplate in
    // settings_, so it is there again when the custom engine is chosen later.
    engineGroup_->setRowHidden(*templateGridRow_, settings_.engine != SearchEngine::custom);
  }
}

// There is something to restore only while a setting differs from its default. Each path that
// changes settings_ must call this afterwards, or the button keeps its old state.
void WebSearchOverlay::updateRestore() { restoreButton_->setEnabled(settings_ != WebSearchSettings{}); }

}  // namespace kivo
