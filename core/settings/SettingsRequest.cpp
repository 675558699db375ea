#include "core/settings/SettingsRequest.h"

#include "core/settings/BridgeCoding.h"
#include "core/settings/SettingsBridge.h"

namespace kivo {

using namespace BridgeCoding;

platform::PlistDictionary SettingsRequest::dictionary() const {
  PlistDictionary body;
  putShortcut(body, launcherShortcutKeys, shortcut);
  put(body, "appearance", appearance);
  put(body, "isEnabled", isEnabled);
  putFeatures(body, features);
  put(body, "snippetPrefix", snippetPrefix);
  put(body, "fileSearchPrefix", fileSearchPrefix);
  putWindowKeys(body, windowKeys);
  put(body, "bookmarkBrowser", bookmarkBrowser);
  put(body, "bookmarksKeyword", bookmarksKeyword);
  put(body, "emojiPrefix", emojiPrefix);
  return body;
}

std::optional<platform::PlistData> SettingsRequest::encode() const {
  return SettingsBridge::encodeDictionary(dictionary());
}

SettingsRequest SettingsRequest::fromDictionary(const platform::PlistDictionary& body) {
  SettingsRequest request;
  request.shortcut = BridgeCoding::shortcut(body, launcherShortcutKeys);
  request.appearance = string(body, "appearance");
  request.isEnabled = boolean(body, "isEnabled");
  request.features = BridgeCoding::features(body);
  request.snippetPrefix = string(body, "snippetPrefix");
  request.fileSearchPrefix = string(body, "fileSearchPrefix");
  request.windowKeys = BridgeCoding::windowKeys(body);
  request.bookmarkBrowser = string(body, "bookmarkBrowser");
  request.bookmarksKeyword = string(body, "bookmarksKeyword");
  request.emojiPrefix = string(body, "emojiPrefix");
  return request;
}

SettingsRequest SettingsRequest::decode(const std::optional<platform::PlistData>& data) {
  return fromDictionary(SettingsBridge::decodeDictionary(data));
}

}  // namespace kivo
