#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/pages/FileSearchOverlay.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace kivo {

// A row of the file search page's folder table: the folder's icon, its name, and under it the
// path with what differs from the folder's default options.
class FolderRowView final : public ListRowView {
 public:
  FolderRowView(std::string identifier, double height);

  platform::ImageView& icon() { return *icon_; }
  platform::StackView& text() { return *text_; }
  const std::optional<FileSearchOverlay::RowModel>& model() const { return model_; }
  // Builds the two lines again, only when the model changed.
  void configure(const FileSearchOverlay::RowModel& model, const std::string& home);
  // The name and the second line.
  std::vector<platform::TextField*> textFields() const;

 private:
  FolderRowView(std::shared_ptr<platform::View> holder, std::string identifier, double height);

  std::shared_ptr<platform::View> holder_;
  std::shared_ptr<platform::ImageView> icon_;
  std::shared_ptr<platform::StackView> text_;
  std::optional<FileSearchOverlay::RowModel> model_;
};

}  // namespace kivo
