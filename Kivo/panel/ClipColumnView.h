#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Kivo/panel/GlideLayer.h"
#include "Kivo/panel/PanelShape.h"
#include "core/clipboard/ClipDetails.h"
#include "core/search/AppEntry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"
#include "shared/IconLoader.h"

namespace kivo {

// The right-hand column of the clipboard form: the selected clip's text or picture in a rounded
// box, and under it the four detail fields "Source", "Copied", "Type" and "Size". Equal values
// shown again cost nothing: each half counts its own changes and is drawn again only then.
class ClipColumnView final : public platform::View {
 public:
  struct TextPreview {
    std::string text;
    friend bool operator==(const TextPreview&, const TextPreview&) = default;
  };
  struct ImagePreview {
    platform::Image image;
    // The source of the picture: equal pictures are the same clip at the same size.
    std::int64_t clip = 0;
    double pixels = 0;
    friend bool operator==(const ImagePreview& a, const ImagePreview& b) {
      return a.clip == b.clip && a.pixels == b.pixels;
    }
  };
  using Preview = std::variant<TextPreview, ImagePreview>;

  ClipColumnView();

  bool isFlipped() const override { return true; }
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  const PanelShape& shape() const { return shape_; }
  // Shown only in the clipboard form; hiding forgets what was shown.
  void setShape(const PanelShape& shape);

  void showPreview(std::optional<Preview> preview);
  void showDetails(std::optional<ClipDetails> details);
  const std::optional<Preview>& shownPreview() const { return preview_; }
  const std::optional<ClipDetails>& shownDetails() const { return details_; }
  int previewRevision() const { return previewRevision_; }
  int detailsRevision() const { return detailsRevision_; }
  // Forgets what is shown: nothing shows until the controller shows a clip again.
  void dropRenderings();
  // The part's own layer; what it shows is drawn in it and moves with it.
  GlideLayers glideLayers() const {
    GlideLayers layers;
    addOwnLayer(layers, *this);
    return layers;
  }

  // One line of the body text; the details block holds six lines and three gaps of 6.
  static double lineHeight();
  static double detailsHeight() { return 6 * lineHeight() + 18; }
  platform::Rect boxFrame() const;
  platform::Rect fieldsFrame() const;

  // The lines of a text preview that fit a box, wrapped at words; when the text goes on past
  // the box, the last line that fits ends in an ellipsis.
  struct PreviewLine {
    std::string text;
    double top = 0;
  };
  static std::vector<PreviewLine> previewLines(const std::string& text, double width, double height);

  // The source app's icon; none leaves the icon out.
  IconLoader* icons = nullptr;

 private:
  PanelShape shape_ = PanelShape::standard();
  std::optional<Preview> preview_;
  std::optional<ClipDetails> details_;
  int previewRevision_ = 0;
  int detailsRevision_ = 0;
};

}  // namespace kivo
