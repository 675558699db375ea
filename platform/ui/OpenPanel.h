#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace platform {

class OpenPanelWindow;

// A chooser of files or folders, shown as a sheet of a window on whichever display serves it
// (the X server's or the headless one). It shows one folder at a time: a location field that
// takes a typed path ("~" is the home folder) and a list of the folder's entries.
//
// Keys: in the location field, Return goes to the typed folder (a typed file that may be chosen
// is chosen at once). In the list, the arrows select (Shift extends where several may be
// chosen), Return or Right enters the selected folder, Backspace or Left goes to the parent.
// The prompt button (Control-Return anywhere) chooses the selected entries, or the folder on
// show when nothing is selected and folders may be chosen. Escape or Cancel cancels.
class OpenPanel final : public std::enable_shared_from_this<OpenPanel> {
 public:
  static constexpr int cancelResponse = 0;
  static constexpr int okResponse = 1;

  OpenPanel();
  ~OpenPanel();
  OpenPanel(const OpenPanel&) = delete;
  OpenPanel& operator=(const OpenPanel&) = delete;

  bool canChooseFiles() const { return canChooseFiles_; }
  void setCanChooseFiles(bool on) { canChooseFiles_ = on; }
  bool canChooseDirectories() const { return canChooseDirectories_; }
  void setCanChooseDirectories(bool on) { canChooseDirectories_ = on; }
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool on) { allowsMultiple_ = on; }
  // File name endings (without the dot) that may be chosen; empty: any file. A folder whose name
  // has such an ending counts as a file (an app bundle is a folder).
  void setAllowedExtensions(std::vector<std::string> extensions) { extensions_ = std::move(extensions); }
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string prompt) { prompt_ = std::move(prompt); }
  const std::string& message() const { return message_; }
  void setMessage(std::string message) { message_ = std::move(message); }
  // The folder shown first; the home folder when none is set or it is gone.
  void setDirectory(std::filesystem::path folder) { start_ = std::move(folder); }

  // Shows the panel as a sheet of `parent`; the completion hears okResponse or cancelResponse.
  // A panel made with make_shared stays alive while it is shown; any other, its owner keeps.
  // False when the window has a sheet already. While test answers are queued (see script), the
  // panel shows nothing and answers the next one at once.
  bool beginSheetModal(Window& parent, std::function<void(int response)> completion);
  // The chosen paths, in list order, after okResponse.
  const std::vector<std::filesystem::path>& urls() const { return chosen_; }

  // Test answers: each panel begun takes the first; a value is the chosen paths, none a cancel.
  static void script(std::vector<std::optional<std::vector<std::filesystem::path>>> answers);
  static void clearScript();

  // The parts of the panel on show, for tests and assistive tools.
  Window* window() const;
  const std::filesystem::path& directory() const { return directory_; }
  // The entries of the shown folder as listed: names, folders first is not implied.
  std::vector<std::string> entryNames() const;
  TextField& locationField();
  TableView& list();
  Button& promptButton();
  Button& cancelButton();

  // What the panel's own views call.
  void goTo(const std::filesystem::path& folder);
  void goToTypedLocation();
  void enterSelection();
  void goUp();
  void choose();
  void cancel();

 private:
  struct Entry {
    std::string name;
    bool isFolder = false;
    bool choosable = false;
  };
  class Rows;
  friend class Rows;
  friend class OpenPanelWindow;

  void build();
  void finish(int response);
  bool isChoosable(const std::filesystem::path& path, bool isFolder) const;

  bool canChooseFiles_ = true;
  bool canChooseDirectories_ = false;
  bool allowsMultiple_ = false;
  std::vector<std::string> extensions_;
  std::string prompt_ = "Open";
  std::string message_;
  std::optional<std::filesystem::path> start_;
  std::filesystem::path directory_;
  std::vector<Entry> entries_;
  std::vector<std::filesystem::path> chosen_;
  std::shared_ptr<OpenPanelWindow> window_;
  std::shared_ptr<Rows> rows_;
  std::shared_ptr<TextField> location_;
  std::shared_ptr<TextField> messageLabel_;
  std::shared_ptr<TextField> note_;
  std::shared_ptr<TableView> list_;
  std::shared_ptr<Button> promptButton_;
  std::shared_ptr<Button> cancelButton_;
  std::function<void(int)> completion_;
};

}  // namespace platform
