#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace platform {

class Layer;
class View;
class Window;

// Draws windows the way a screen would show them, into bitmaps: the window's background,
// title bar, then the content view tree with each view's layer (background, corners, border,
// shadow, opacity, sublayers with their running animations) around the view's own drawing,
// and the focus ring of the key view. Layout runs first, and animations are advanced to the
// current media time, as a display refresh does.
namespace HeadlessDisplay {

// The window at its backing scale, with a bottom-left origin.
std::optional<Image> snapshot(Window& window);
std::optional<Image> snapshot(Window& window, double scale);
// Draws the whole window (background, content, title bar) into a context set up in window
// coordinates with a bottom-left origin; what every display server presents.
void drawWindow(GraphicsContext& context, Window& window);
// The same, with one layer shown at the opacity given in place of the one it presents: the two
// ends a fade of that layer moves between.
void drawWindow(GraphicsContext& context, Window& window, const Layer& layer, double opacity);
// Whether drawWindow would replace every pixel the context's clip lets through with opaque
// paint (an opaque window's background, a view or layer round the whole clip), so that what
// the clip held before cannot show: a frame need not clear it first.
bool replacesClip(GraphicsContext& context, Window& window);
// Draws one view (and its subviews) into a context set up in the view's superview coordinates.
void drawView(GraphicsContext& context, View& view);
void drawLayer(GraphicsContext& context, const Layer& layer);

[[nodiscard]] std::expected<void, Image::EncodeError> writePNG(Window& window, const std::filesystem::path& path);
// Writes "<name>.png" into the folder named by KIVO_ARTIFACTS, when it is set; answers the
// file written, or none when no folder is asked for or the write failed.
std::optional<std::filesystem::path> writeArtifact(Window& window, std::string_view name);

}  // namespace HeadlessDisplay
}  // namespace platform
