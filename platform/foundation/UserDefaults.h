#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

// One user-defaults domain. Kivo's is "dk.brenvald.kivo". The settings types read and write
// their own keys in the store they are given; tests give them an in-memory one.
//
// Typed reads answer none for a missing key and for a value of another type, so that each
// caller applies its own default. Where a setting was stored by hand as text or as a Boolean,
// `integerConverting` reads it the way the platform's integer read does.
class UserDefaults {
 public:
  using Observer = std::function<void(std::string_view key)>;
  using ObserverToken = std::uint64_t;

  virtual ~UserDefaults() = default;

  virtual std::optional<PlistValue> object(std::string_view key) const = 0;
  // Stores or removes a key and answers whether the change will be kept on disk. A value the
  // domain could never write (a date that is not a number, nesting too deep) is refused: the
  // stored value stays, observers are not called, and the answer is EINVAL "encode". Any
  // other change holds in memory for the run; a failure then says why it will not reach the
  // file: the domain keeps off its file this run (it could not be read), or the write failed
  // (a full disk). A remove of a key that is not there changes nothing and answers the same.
  [[nodiscard]] virtual std::expected<void, FileFailure> setChecked(std::string_view key, PlistValue value) = 0;
  [[nodiscard]] virtual std::expected<void, FileFailure> removeChecked(std::string_view key) = 0;
  // For callers that cannot act on a failure: the domain logs it (a write failure once until a
  // write succeeds again). Out of line: inlined into every caller, GCC 12 warns of the moved
  // value's variant storage as uninitialised, falsely.
  void set(std::string_view key, PlistValue value);
  void remove(std::string_view key) { (void)removeChecked(key); }
  // Every key and value of the domain.
  virtual PlistDictionary dictionaryRepresentation() const = 0;
  // Whether every change so far is stored: a domain whose last write failed (a full disk) writes
  // again now and answers how that went; a domain that keeps off its file for the run (the file
  // could not be read) answers why. A change is kept in memory either way.
  [[nodiscard]] virtual std::expected<void, FileFailure> synchronize() = 0;

  bool hasObject(std::string_view key) const { return object(key).has_value(); }

  std::optional<bool> boolean(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  // An integer, a real with no fraction part, a Boolean (1 or 0) or a string that is a
  // whole decimal number reads as an integer; anything else as none.
  std::optional<std::int64_t> integerConverting(std::string_view key) const;
  // The platform's integer read, which every stored number of the settings goes through: an
  // integer as it is, a real or a decimal string truncated toward zero (5.5 and "5.5" read 5),
  // a Boolean as 1 or 0, and anything else (nothing stored, a real out of range, other text)
  // as 0.
  std::int64_t integerReading(std::string_view key) const;
  // An integer or a real.
  std::optional<double> real(std::string_view key) const;
  std::optional<std::string> string(std::string_view key) const;
  std::optional<PlistData> data(std::string_view key) const;
  std::optional<PlistDate> date(std::string_view key) const;
  std::optional<PlistArray> array(std::string_view key) const;
  std::optional<PlistDictionary> dictionary(std::string_view key) const;

  // Called after a set or remove of that key, on the thread that changed it. Observers may
  // read and change the domain and stop observing from inside the call.
  ObserverToken observe(std::string key, Observer observer);
  void stopObserving(ObserverToken token);

 protected:
  void notify(std::string_view key);

 private:
  struct Registration {
    ObserverToken token;
    std::string key;
    Observer observer;
  };
  mutable std::mutex observersMutex_;
  std::vector<Registration> observers_;
  ObserverToken nextToken_ = 1;
};

// A domain that lives only in memory.
std::unique_ptr<UserDefaults> makeMemoryDefaults(PlistDictionary initial = {});

// A domain persisted as "<bundle id>.plist" in `folder` (normally Folders::configHome()),
// read when opened and rewritten atomically (binary form) after every change. A file that does
// not decode (or a folder in its place) is moved aside with the extension "corrupt" (replacing
// an older such copy) and the domain starts empty; when that move fails, the domain never
// writes over the file. A file that cannot be read at all (an I/O error, no descriptors left)
// may still hold the user's settings: it stays in place and the domain writes nothing for the
// rest of the run. A failed write is logged once until a write succeeds again, and answered by
// synchronize. Temporaries of atomic writes that a killed process left beside the file are
// removed when the domain is opened.
std::unique_ptr<UserDefaults> makeFileDefaults(const std::string& bundleIdentifier,
                                               const std::filesystem::path& folder,
                                               FileManager& files = defaultFileManager());

// The process-wide domain of the running program: "dk.brenvald.kivo" in Folders::configHome(),
// opened at first use. Tests replace it; replacing it while another thread uses it is not safe.
UserDefaults& standardDefaults();
void setStandardDefaults(std::unique_ptr<UserDefaults> defaults);

}  // namespace platform
