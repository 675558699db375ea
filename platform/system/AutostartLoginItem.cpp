/*
 * Switches starting at login on and off by writing and deleting one desktop entry. registerItem
 * picks a program, quotes it with execLine and writes the entry; status and entryProgram load the
 * file again and undo the quoting through programOf, so execLine and programOf must stay each
 * other's inverse. Nothing about the entry is kept in memory: each call goes to the file, so a
 * change made by another program shows at the next call.
 */
#include "platform/system/AutostartLoginItem.h"

#include <glib.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"

namespace platform {

namespace {

constexpr const char* group = "Desktop Entry";

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// Takes over a string GLib allocated: copies it, frees it and turns null, as for a missing key,
// into an empty string. The pointer must not be used afterwards.
std::string takeString(gchar* value) {
  std::string out = value ? value : "";
  g_free(value);
  return out;
}

// A boolean key of the entry; `fallback` when it is absent or not a boolean.
bool booleanKey(GKeyFile* file, const char* key, bool fallback) {
  GError* error = nullptr;
  // FALSE comes back both for a false key and for a failed read, so only the error tells them
  // apart.
  gboolean value = g_key_file_get_boolean(file, group, key, &error);
  if (error) {
    g_error_free(error);
    return fallback;
  }
  return value != FALSE;
}

std::optional<std::filesystem::path> ownProgram() {
  if (auto path = Bundle::main().executablePath()) return *path;
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return self;
}

// The program an entry's Exec line starts; percent signs stand doubled there.
std::optional<std::filesystem::path> programOf(GKeyFile* file) {
  // The layers come off in the reverse order of writing: GKeyFile's own escapes here, then the
  // shell-style quotes and backslashes, then the doubled percent signs. The value "/opt/a\$b 50%%"
  // comes back as /opt/a$b 50%.
  std::string exec = takeString(g_key_file_get_string(file, group, "Exec", nullptr));
  gint argc = 0;
  gchar** argv = nullptr;
  if (exec.empty() || !g_shell_parse_argv(exec.c_str(), &argc, &argv, nullptr)) return std::nullopt;
  std::string command = argc > 0 ? argv[0] : "";
  g_strfreev(argv);
  std::string unescaped;
  for (std::size_t i = 0; i < command.size(); ++i) {
    unescaped += command[i];
    // Steps over the second sign of a pair: %%%% gives %%, while a lone percent sign stays as it
    // is.
    if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == '%') ++i;
  }
  if (unescaped.empty()) return std::nullopt;
  return unescaped;
}

}  // namespace

AutostartLoginItem::AutostartLoginItem(std::filesystem::path autostartFolder, std::string bundleIdentifier,
                                       std::string name, std::optional<std::filesystem::path> program)
    : folder_(std::move(autostartFolder)),
      bundleIdentifier_(std::move(bundleIdentifier)),
      name_(std::move(name)),
      program_(std::move(program)) {}

std::filesystem::path AutostartLoginItem::defaultFolder() { return Folders::configHome() / "autostart"; }

std::optional<std::string> AutostartLoginItem::execLine(const std::filesystem::path& program) {
  const std::string path = program.string();
  if (path.empty()) return std::nullopt;
  std::string out = "\"";
  for (char c : path) {
    // The cast matters where char is signed: the bytes of é (0xC3 0xA9) would be negative there,
    // count as below 0x20 and get the path refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    // These four keep a meaning inside double quotes. GKeyFile doubles the added backslashes once
    // more when the entry is written and undoes that when it is read.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';  // a field code otherwise
    out += c;
  }
  out += '"';
  return out;
}

std::optional<std::filesystem::path> AutostartLoginItem::entryProgram() const {
  KeyFile file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), entryPath().c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  return programOf(file.get());
}

bool AutostartLoginItem::isInBuildFolder(const std::filesystem::path& program) {
  std::error_code error;
  // Links are followed first, so a link in ~/.local/bin is judged by where its program lies. If
  // that fails, the path is walked as given.
  std::filesystem::path real = std::filesystem::weakly_canonical(program, error);
  if (error) real = program;
  for (std::filesystem::path folder = real.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    std::error_code missing;
    if (std::filesystem::is_regular_file(folder / "CMakeCache.txt", missing)) return true;
    // The parent of the root is the root itself, so the walk would not end without this; a
    // relative path ends at an empty parent.
    if (folder == folder.root_path()) break;
  }
  return false;
}

std::optional<std::filesystem::path> AutostartLoginItem::installedProgram(std::string_view bundleIdentifier) {
  std::vector<std::filesystem::path> candidates;
  if (gchar* onPath = g_find_program_in_path("Kivo")) {
    candidates.emplace_back(onPath);
    g_free(onPath);
  }
  candidates.push_back(Folders::home() / ".local/bin/Kivo");
  for (const auto& candidate : candidates) {
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(candidate, error);
    if (error || ::access(real.c_str(), X_OK) != 0 || isInBuildFolder(real)) continue;
    // …/Kivo.app/Contents/MacOS/Kivo
    auto bundle = Bundle::open(real.parent_path().parent_path().parent_path());
    // The checks use the resolved file, yet the path as found is returned, so an entry written
    // from it goes through the link and follows it to a later install.
    if (bundle && bundle->identifier() == bundleIdentifier) return candidate;
  }
  return std::nullopt;
}

LoginItemStatus AutostartLoginItem::status() {
  KeyFile file(g_key_file_new());
  GError* error = nullptr;
  if (!g_key_file_load_from_file(file.get(), entryPath().c_str(), G_KEY_FILE_NONE, &error)) {
    bool absent = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    g_error_free(error);
    // An entry that cannot be read starts nothing; it is there, but not as a login item.
    return absent ? LoginItemStatus::notRegistered : LoginItemStatus::notFound;
  }
  // An absent or malformed enabled key counts as on, so only an entry that is hidden or plainly
  // switched off ends here, before its program is looked at.
  if (booleanKey(file.get(), "Hidden", false) || !booleanKey(file.get(), "X-GNOME-Autostart-enabled", true)) {
    return LoginItemStatus::requiresApproval;
  }
  auto program = programOf(file.get());
  if (!program) return LoginItemStatus::notFound;
  std::string unescaped = program->string();
  auto found = unescaped.empty() ? FileResult<FileStatus>(std::unexpected(FileFailure{ENOENT, "stat", {}}))
                                 : defaultFileManager().status(unescaped);
  // A folder can pass the X_OK test too, hence the question whether it is a regular file.
  if (!found || !found->isRegular() || ::access(unescaped.c_str(), X_OK) != 0) return LoginItemStatus::notFound;
  return LoginItemStatus::enabled;
}

std::expected<void, LoginItemFailure> AutostartLoginItem::registerItem() {
  auto program = program_;
  if (!program) {
    // A login entry outlives the build it came from only where it names the installed program.
    program = ownProgram();
    if (program && isInBuildFolder(*program)) {
      // With no installed copy found, the build's own program stays the choice.
      if (auto installed = installedProgram(bundleIdentifier_)) program = installed;
    }
  }
  if (!program) return std::unexpected(LoginItemFailure{"The program's own executable could not be found."});
  auto exec = execLine(*program);
  if (!exec) {
    return std::unexpected(LoginItemFailure{"The program's path cannot be written into a desktop entry: " +
                                            program->string()});
  }
  KeyFile file(g_key_file_new());
  g_key_file_set_string(file.get(), group, "Type", "Application");
  g_key_file_set_string(file.get(), group, "Name", name_.c_str());
  g_key_file_set_string(file.get(), group, "Exec", exec->c_str());
  g_key_file_set_boolean(file.get(), group, "X-GNOME-Autostart-enabled", TRUE);
  gsize length = 0;
  std::string text = takeString(g_key_file_to_data(file.get(), &length, nullptr));

  FileManager& files = defaultFileManager();
  if (auto made = files.createDirectory(folder_, true, 0755); !made) {
    return std::unexpected(LoginItemFailure{made.error().message()});
  }
  // The entry is built from an empty key file, so registering again drops a Hidden key or a
  // switched-off state that the old one had.
  if (auto written = files.writeAtomically(entryPath(), text, 0644); !written) {
    return std::unexpected(LoginItemFailure{written.error().message()});
  }
  return {};
}

std::expected<void, LoginItemFailure> AutostartLoginItem::unregisterItem() {
  FileManager& files = defaultFileManager();
  // Removing an entry that is not there is a failure, whereas registering over an existing one is
  // not.
  if (auto removed = files.unlink(entryPath()); !removed) {
    if (removed.error().isNotFound()) return std::unexpected(LoginItemFailure{"The login item is not registered."});
    return std::unexpected(LoginItemFailure{removed.error().message()});
  }
  return {};
}

}  // namespace platform
