#pragma once

#include <string>

namespace platform {

// One column of a table: its identifier (which the delegate is asked about and which reused
// cells are known by), its width and whether it follows the table's width.
class TableColumn final {
 public:
  explicit TableColumn(std::string identifier) : identifier_(std::move(identifier)) {}

  const std::string& identifier() const { return identifier_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  double width() const { return width_; }
  void setWidth(double width) { width_ = width < minWidth_ ? minWidth_ : width; }
  double minWidth() const { return minWidth_; }
  void setMinWidth(double width) { minWidth_ = width; }
  // A column that resizes with the table takes the width the other columns leave.
  bool resizesWithTable() const { return resizesWithTable_; }
  void setResizesWithTable(bool on) { resizesWithTable_ = on; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool on) { hidden_ = on; }

 private:
  std::string identifier_;
  std::string title_;
  double width_ = 100;
  double minWidth_ = 10;
  bool resizesWithTable_ = true;
  bool hidden_ = false;
};

}  // namespace platform
