#include "platform/system/DesktopNightLightWatch.h"

#include <gio/gio.h>

#include "platform/system/NightLightTools.h"

namespace platform {

namespace {

void onSettingChanged(GSettings*, const gchar*, gpointer data) {
  auto* changed = static_cast<std::function<void()>*>(data);
  if (*changed) (*changed)();
}

void onFileChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
  // A save is told once it is whole (or the file is replaced or removed).
  if (event != G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT && event != G_FILE_MONITOR_EVENT_CREATED &&
      event != G_FILE_MONITOR_EVENT_DELETED && event != G_FILE_MONITOR_EVENT_MOVED_IN &&
      event != G_FILE_MONITOR_EVENT_RENAMED) {
    return;
  }
  auto* changed = static_cast<std::function<void()>*>(data);
  if (*changed) (*changed)();
}

}  // namespace

DesktopNightLightWatch::DesktopNightLightWatch(std::function<void()> changed, std::filesystem::path configFolder,
                                               bool gnome)
    : changed_(std::move(changed)) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // Notices deliver to the context that is the thread's default when they are asked for.
  g_main_context_push_thread_default(context_);
  if (GSettingsSchemaSource* source = gnome ? g_settings_schema_source_get_default() : nullptr) {
    const std::string schemaName(NightLightTools::gnomeSchema);
    const std::string key(NightLightTools::gnomeKey);
    if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaName.c_str(), TRUE)) {
      if (g_settings_schema_has_key(schema, key.c_str())) {
        settings_ = g_settings_new(schemaName.c_str());
        g_signal_connect(settings_, ("changed::" + key).c_str(), G_CALLBACK(onSettingChanged), &changed_);
        // GSettings tells of changes only to a reader: the value is read once so that it does.
        (void)g_settings_get_boolean(settings_, key.c_str());
      }
      g_settings_schema_unref(schema);
    }
  }
  if (!configFolder.empty()) {
    GFile* file = g_file_new_for_path((configFolder / std::string(NightLightTools::kdeFile)).c_str());
    monitor_ = g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(file);
    if (monitor_ != nullptr) g_signal_connect(monitor_, "changed", G_CALLBACK(onFileChanged), &changed_);
  }
  g_main_context_pop_thread_default(context_);
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

DesktopNightLightWatch::~DesktopNightLightWatch() {
  // Asked of the loop itself, so that a loop that has not begun to run yet still ends.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  if (thread_.joinable()) thread_.join();
  g_main_context_push_thread_default(context_);
  if (monitor_ != nullptr) {
    g_file_monitor_cancel(monitor_);
    g_object_unref(monitor_);
  }
  if (settings_ != nullptr) g_object_unref(settings_);
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

}  // namespace platform
