#include "platform/foundation/UserDefaults.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"

namespace platform {

void UserDefaults::set(std::string_view key, PlistValue value) { (void)setChecked(key, std::move(value)); }

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
  auto value = object(key);
  if (!value || value->boolean() == nullptr) return std::nullopt;
  return *value->boolean();
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
  auto value = object(key);
  if (!value || value->integer() == nullptr) return std::nullopt;
  return *value->integer();
}

std::optional<std::int64_t> UserDefaults::integerConverting(std::string_view key) const {
  auto value = object(key);
  if (!value) return std::nullopt;
  if (const auto* number = value->integer()) return *number;
  if (const auto* flag = value->boolean()) return *flag ? 1 : 0;
  if (const auto* real = value->real()) {
    // The range check is on doubles: 2^63 itself is the first value that no longer fits.
    if (!std::isfinite(*real) || std::trunc(*real) != *real || *real < -9223372036854775808.0 ||
        *real >= 9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(*real);
  }
  if (const auto* text = value->string()) {
    std::string_view digits = *text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        (digits.starts_with('-') && text->starts_with('+'))) {
      return std::nullopt;
    }
    return number;
  }
  return std::nullopt;
}

namespace {

std::int64_t truncated(double real) {
  // The range check is on doubles: 2^63 itself is the first value that no longer fits.
  if (!std::isfinite(real) || real < -9223372036854775808.0 || real >= 9223372036854775808.0) return 0;
  return static_cast<std::int64_t>(real);
}

}  // namespace

std::int64_t UserDefaults::integerReading(std::string_view key) const {
  if (auto whole = integerConverting(key)) return *whole;
  auto value = object(key);
  if (!value) return 0;
  if (const auto* real = value->real()) return truncated(*real);
  if (const auto* text = value->string()) {
    std::string_view digits = *text;
    if (digits.starts_with('+') && !digits.starts_with("+-")) digits.remove_prefix(1);
    double number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number,
                                        std::chars_format::fixed);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return 0;
    return truncated(number);
  }
  return 0;
}

std::optional<double> UserDefaults::real(std::string_view key) const {
  auto value = object(key);
  if (!value) return std::nullopt;
  if (const auto* number = value->real()) return *number;
  if (const auto* number = value->integer()) return static_cast<double>(*number);
  return std::nullopt;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
  auto value = object(key);
  if (!value || value->string() == nullptr) return std::nullopt;
  return *value->string();
}

std::optional<PlistData> UserDefaults::data(std::string_view key) const {
  auto value = object(key);
  if (!value || value->data() == nullptr) return std::nullopt;
  return *value->data();
}

std::optional<PlistDate> UserDefaults::date(std::string_view key) const {
  auto value = object(key);
  if (!value || value->date() == nullptr) return std::nullopt;
  return *value->date();
}

std::optional<PlistArray> UserDefaults::array(std::string_view key) const {
  auto value = object(key);
  if (!value || value->array() == nullptr) return std::nullopt;
  return *value->array();
}

std::optional<PlistDictionary> UserDefaults::dictionary(std::string_view key) const {
  auto value = object(key);
  if (!value || value->dictionary() == nullptr) return std::nullopt;
  return *value->dictionary();
}

UserDefaults::ObserverToken UserDefaults::observe(std::string key, Observer observer) {
  std::lock_guard lock(observersMutex_);
  ObserverToken token = nextToken_++;
  observers_.push_back({token, std::move(key), std::move(observer)});
  return token;
}

void UserDefaults::stopObserving(ObserverToken token) {
  std::lock_guard lock(observersMutex_);
  std::erase_if(observers_, [token](const Registration& registration) { return registration.token == token; });
}

void UserDefaults::notify(std::string_view key) {
  // Called outside the lock so that an observer may change the domain or its observers.
  std::vector<Observer> matching;
  {
    std::lock_guard lock(observersMutex_);
    for (const auto& registration : observers_) {
      if (registration.key == key) matching.push_back(registration.observer);
    }
  }
  for (const auto& observer : matching) {
    observer(key);
  }
}

namespace {

class MemoryDefaults : public UserDefaults {
 public:
  explicit MemoryDefaults(PlistDictionary values, std::string subsystem = "memory")
      : values_(std::move(values)), log_(std::move(subsystem), "defaults") {}

  std::optional<PlistValue> object(std::string_view key) const override {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }

  std::expected<void, FileFailure> setChecked(std::string_view key, PlistValue value) override {
    if (!PropertyList::encodable(value)) {
      // Taking it in would change it on the way to disk (an empty date reads back as 2001) or
      // make every later write of the domain fail: the value stored before stays.
      log_.error("a value that cannot be stored is refused for the key " + std::string(key));
      return std::unexpected(FileFailure{EINVAL, "encode", storedPath()});
    }
    std::expected<void, FileFailure> kept;
    {
      std::lock_guard lock(mutex_);
      values_.insert_or_assign(std::string(key), std::move(value));
      kept = persist();
    }
    notify(key);
    return kept;
  }

  std::expected<void, FileFailure> removeChecked(std::string_view key) override {
    std::expected<void, FileFailure> kept;
    {
      std::lock_guard lock(mutex_);
      auto found = values_.find(key);
      if (found != values_.end()) {
        values_.erase(found);
        kept = persist();
      } else {
        kept = keptSoFar();
      }
    }
    notify(key);
    return kept;
  }

  PlistDictionary dictionaryRepresentation() const override {
    std::lock_guard lock(mutex_);
    return values_;
  }

  std::expected<void, FileFailure> synchronize() override {
    std::lock_guard lock(mutex_);
    return persistAgain();
  }

 protected:
  // Called with the lock held after every change: writes the domain, answers how that went.
  virtual std::expected<void, FileFailure> persist() { return {}; }
  // Called with the lock held by synchronize.
  virtual std::expected<void, FileFailure> persistAgain() { return {}; }
  // Called with the lock held: whether what is in memory is what the file holds, without writing.
  virtual std::expected<void, FileFailure> keptSoFar() const { return {}; }
  virtual std::filesystem::path storedPath() const { return {}; }

  mutable std::mutex mutex_;
  PlistDictionary values_;
  Logger log_;
};

// A temporary of an atomic write lives only for the moment of that write; one older than this
// was left by a process that was killed mid-write.
constexpr std::chrono::seconds kStaleTemporaryAge{60};

class FileDefaults final : public MemoryDefaults {
 public:
  FileDefaults(std::string bundleIdentifier, std::filesystem::path file, FileManager& files)
      : MemoryDefaults({}, std::move(bundleIdentifier)), file_(std::move(file)), files_(files) {
    (void)files_.removeStaleTemporaries(file_, kStaleTemporaryAge);
    load();
  }

 protected:
  std::expected<void, FileFailure> persist() override { return write(); }

  std::expected<void, FileFailure> persistAgain() override {
    if (keptOff_) return std::unexpected(*keptOff_);
    if (!writeFailure_) return {};
    return write();
  }

  std::expected<void, FileFailure> keptSoFar() const override {
    if (keptOff_) return std::unexpected(*keptOff_);
    if (writeFailure_) return std::unexpected(*writeFailure_);
    return {};
  }

  std::filesystem::path storedPath() const override { return file_; }

 private:
  std::expected<void, FileFailure> write() {
    if (keptOff_) return std::unexpected(*keptOff_);
    auto bytes = PropertyList::encode(PlistValue(values_), PropertyList::Format::binary);
    if (!bytes) return failedWrite(FileFailure{EINVAL, "encode", file_});
    // A folder that exists already is no failure; any other failure shows in the write.
    (void)files_.createDirectory(file_.parent_path(), true, 0700);
    // A failure leaves the old file whole; the next change, or synchronize, tries again.
    if (auto written = files_.writeAtomically(file_, *bytes, 0600); !written) return failedWrite(written.error());
    if (writeFailure_) log_.notice("the domain is saved again");
    writeFailure_.reset();
    return {};
  }

  std::unexpected<FileFailure> failedWrite(FileFailure failure) {
    // Once per run of failures: a full disk fails every change until space is freed.
    if (!writeFailure_) log_.error("changes are kept only in memory: " + failure.message());
    writeFailure_ = failure;
    return std::unexpected(std::move(failure));
  }

  void load() {
    auto bytes = files_.contents(file_);
    if (!bytes && bytes.error().isNotFound()) return;  // a new domain
    if (!bytes && bytes.error().code != EISDIR) {
      // The file may be whole and merely unreadable this moment: leave it where it is and
      // write nothing over it for the rest of the run, rather than start it over empty.
      log_.error("the domain is not read and will not be written this run: " + bytes.error().message());
      keptOff_ = bytes.error();
      return;
    }
    std::optional<PlistValue> decoded;
    if (bytes) {
      decoded = PropertyList::decode(*bytes);
    }
    if (decoded && decoded->dictionary() != nullptr) {
      values_ = std::move(*decoded->dictionary());
      leaveOutUnwritable();
      return;
    }
    // Bytes that are no domain (or a folder in the file's place): keep them aside for the user
    // and start empty. When even that move fails, never write over the file.
    std::filesystem::path aside = file_;
    aside += ".corrupt";
    (void)files_.removeItem(aside);  // an older quarantined copy goes
    if (auto moved = files_.rename(file_, aside, false); !moved) {
      log_.error("the domain does not decode and stays in place, unwritten: " + moved.error().message());
      keptOff_ = moved.error();
    }
  }

  // A file written before dates were checked may hold one that can never be written again (not
  // a number): kept, it would fail every later write of the domain. Such keys are left out of
  // the run and the file as it was read is copied aside first, so nothing stored is lost.
  void leaveOutUnwritable() {
    std::vector<std::string> unwritable;
    for (const auto& [key, value] : values_) {
      if (!PropertyList::encodable(value)) unwritable.push_back(key);
    }
    if (unwritable.empty()) return;
    std::filesystem::path aside = file_;
    aside += ".corrupt";
    (void)files_.removeItem(aside);
    if (auto copied = files_.copyItem(file_, aside); !copied) {
      log_.error("the domain holds values that cannot be written and stays unwritten: " + copied.error().message());
      keptOff_ = copied.error();
      return;
    }
    for (const auto& key : unwritable) {
      log_.error("the value of " + key + " cannot be written again and is left out; the file is kept as " +
                 aside.filename().string());
      values_.erase(key);
    }
  }

  std::filesystem::path file_;
  FileManager& files_;
  // Why the domain keeps off its file for this run, when it does.
  std::optional<FileFailure> keptOff_;
  // The last write's failure while writes fail.
  std::optional<FileFailure> writeFailure_;
};

std::mutex standardMutex;
std::unique_ptr<UserDefaults> standard;

}  // namespace

std::unique_ptr<UserDefaults> makeMemoryDefaults(PlistDictionary initial) {
  return std::make_unique<MemoryDefaults>(std::move(initial));
}

std::unique_ptr<UserDefaults> makeFileDefaults(const std::string& bundleIdentifier,
                                               const std::filesystem::path& folder, FileManager& files) {
  return std::make_unique<FileDefaults>(bundleIdentifier, folder / (bundleIdentifier + ".plist"), files);
}

UserDefaults& standardDefaults() {
  std::lock_guard lock(standardMutex);
  if (!standard) {
    standard = makeFileDefaults("dk.brenvald.kivo", Folders::configHome());
  }
  return *standard;
}

void setStandardDefaults(std::unique_ptr<UserDefaults> defaults) {
  std::lock_guard lock(standardMutex);
  standard = std::move(defaults);
}

}  // namespace platform
