#pragma once

#include <string>

#include "platform/system/Workspace.h"

namespace kivo {

// Small file and workspace lookups shared by the row actions, the action panel and folder
// browsing.
namespace LauncherLookups {

// The running application started from the bundle or desktop entry at `bundlePath`: the
// bundle's identifier from "Contents/Info.plist" (a desktop entry's: the desktop file id the
// workspace lists it by), then the first running application of that identifier whose bundle
// (entry file) resolves to the same path; with `searchAll`, every running application is tried
// the same way. None for a bundle without an Info.plist or a string identifier, and for an
// entry the desktop does not list.
platform::RunningApplicationRef runningApplication(platform::Workspace& workspace, const std::string& bundlePath,
                                                   bool searchAll);

// Whether the path is a folder to browse: a directory once links are resolved, and no package.
bool isFolder(const std::string& path);

// Whether the two paths name one file (same device and inode, links not followed); false when
// either cannot be examined.
bool isSameFile(const std::string& a, const std::string& b);

}  // namespace LauncherLookups
}  // namespace kivo
