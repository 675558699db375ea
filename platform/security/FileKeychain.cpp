/*
 * Keeps passwords as files in one private folder, with the file name computed from service and
 * account. Reading opens that file, parses it and checks that the names inside match the request.
 * Writing builds the whole item in a temporary file beside the target and then renames or links it
 * into place, so a reader finds a complete item or none. The public-facing overrides take the
 * mutex, and the private helpers rely on it being held already.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Folders.h"
#include "platform/security/Keychain.h"
#include "platform/security/detail/LibCrypto.h"

namespace platform {
namespace {

// One item per file: a fixed magic, then service, account, label and data, each as a
// little-endian 32-bit length and its bytes.
constexpr std::string_view magic = "KVKCITM1";
// Counts the whole file, magic and length prefixes included: 1,048,576 bytes. It is checked before
// the read buffer is allocated.
constexpr std::size_t maximumItemSize = 1 << 20;

// Folds errno into the two codes callers can tell apart: refused access or a read-only file
// system, and everything else. A missing file is not handled here, so callers test ENOENT first
// where it means itemNotFound.
Keychain::Status statusOfErrno(int error) {
  return (error == EACCES || error == EPERM || error == EROFS) ? Keychain::writePermissionError : Keychain::ioError;
}

// Writes the length byte by byte, lowest first, so the format does not depend on the machine's
// byte order. A field of 300 bytes starts with 44, 1, 0, 0, since 44 + 1 * 256 = 300.
void appendField(SecretBytes& out, std::span<const std::uint8_t> field) {
  auto size = static_cast<std::uint32_t>(field.size());
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(size >> shift));
  }
  out.insert(out.end(), field.begin(), field.end());
}

// Borrows the text without copying it, so the text must outlive the span.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Item {
  std::string service;
  std::string account;
  std::string label;
  SecretBytes data;
};

// Accepts the bytes only when the magic and four complete fields fill them exactly. With all
// fields empty that is 8 + 4 * 4 = 24 bytes, the shortest valid item.
std::optional<Item> parseItem(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < magic.size() || std::memcmp(bytes.data(), magic.data(), magic.size()) != 0) {
    return std::nullopt;
  }
  std::size_t offset = magic.size();
  auto field = [&]() -> std::optional<std::span<const std::uint8_t>> {
    // The offset stays at or below the size, so this subtraction cannot wrap. Comparing what is
    // left, rather than adding a stored length to the offset, keeps a huge length from
    // overflowing.
    if (bytes.size() - offset < 4) {
      return std::nullopt;
    }
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
      // Widened before the shift, because a byte of 128 or more moved up 24 bits would not fit in
      // an int.
      size |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    }
    offset += 4;
    if (bytes.size() - offset < size) {
      return std::nullopt;
    }
    auto result = bytes.subspan(offset, size);
    offset += size;
    return result;
  };
  auto service = field();
  // Once a field is missing the later ones are not attempted, so testing the last one covers all
  // four.
  auto account = service ? field() : std::nullopt;
  auto label = account ? field() : std::nullopt;
  auto data = label ? field() : std::nullopt;
  if (!data || offset != bytes.size()) {
    return std::nullopt;
  }
  // The fields are still views into the caller's buffer; the item takes its own copies, with the
  // secret in wiping memory.
  return Item{std::string(service->begin(), service->end()), std::string(account->begin(), account->end()),
              std::string(label->begin(), label->end()), secretBytes(*data)};
}

class FileKeychain final : public Keychain {
 public:
  explicit FileKeychain(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::string_view storeName() const override { return "file"; }

 protected:
  std::expected<SecretBytes, Status> doCopy(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    auto item = read(service, account);
    if (!item) {
      return std::unexpected(item.error());
    }
    return std::move(item->data);
  }

  Status doAdd(std::string_view service, std::string_view account, std::string_view label,
               std::span<const std::uint8_t> data) override {
    std::lock_guard lock(mutex_);
    auto existing = read(service, account);
    if (existing) {
      return duplicateItem;
    }
    // Only a clear "not found" lets the add go on. An unreadable or foreign file under this name
    // stops it instead of being written over. A folder not yet created also reads as not found,
    // and write then makes it.
    if (existing.error() != itemNotFound) {
      return existing.error();
    }
    return write(Item{std::string(service), std::string(account), std::string(label), secretBytes(data)},
                 /*replace=*/false);
  }

  Status doUpdate(std::string_view service, std::string_view account, std::span<const std::uint8_t> data) override {
    std::lock_guard lock(mutex_);
    auto existing = read(service, account);
    if (!existing) {
      return existing.error();
    }
    // The rest of the item, label included, goes back as it was read.
    existing->data = secretBytes(data);
    return write(*existing, /*replace=*/true);
  }

  Status doRemove(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    auto path = itemPath(service, account);
    if (!path) {
      return notAvailable;
    }
    // The file is not read first, so one that read refuses with decodeError can still be removed.
    if (::unlink(path->c_str()) != 0) {
      return errno == ENOENT ? itemNotFound : statusOfErrno(errno);
    }
    return success;
  }

  std::expected<std::string, Status> doLabel(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    auto item = read(service, account);
    if (!item) {
      return std::unexpected(item.error());
    }
    return item->label;
  }

 private:
  // Item files are named by a digest of service and account, so that no name given by a
  // caller can reach outside the folder. None when there is no digest to be had (the crypto
  // library is missing): no item can be found or kept then.
  std::optional<std::filesystem::path> itemPath(std::string_view service, std::string_view account) const {
    const detail::LibCrypto* ssl = detail::LibCrypto::shared();
    if (ssl == nullptr) {
      return std::nullopt;
    }
    std::string message(service);
    // The separator keeps pairs apart: "ab" with "c" and "a" with "bc" would otherwise give the
    // same digest.
    message.push_back('\0');
    message.append(account);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (ssl->EVP_Digest(message.data(), message.size(), digest, &length, ssl->EVP_sha256(), nullptr) != 1) {
      return std::nullopt;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string name;
    // Two hex digits per byte: the 32 bytes of SHA-256 become a 64-character name.
    for (unsigned int i = 0; i < length; ++i) {
      name.push_back(hex[digest[i] >> 4]);
      name.push_back(hex[digest[i] & 15]);
    }
    return folder_ / (name + ".item");
  }

  // Does not lock; the mutex is not recursive, so the caller must hold it exactly once.
  std::expected<Item, Status> read(std::string_view service, std::string_view account) const {
    auto path = itemPath(service, account);
    if (!path) {
      return std::unexpected(notAvailable);
    }
    // O_NOFOLLOW makes a symbolic link under the item's name fail to open, which comes back as
    // ioError.
    int fd = ::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      return std::unexpected(errno == ENOENT ? itemNotFound : statusOfErrno(errno));
    }
    struct stat info{};
    // Asks about the open descriptor rather than the path, so the answer is for the very file
    // being read. A negative size turns huge in the cast and is refused too.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > maximumItemSize) {
      ::close(fd);
      return std::unexpected(decodeError);
    }
    if ((info.st_mode & 0077) != 0) {
      ::fchmod(fd, 0600);  // an item is for its owner alone
    }
    SecretBytes bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      // Zero means the file ended before the size fstat gave, so it is reported as an I/O error
      // rather than parsed short.
      if (got <= 0) {
        int error = got < 0 ? errno : EIO;
        ::close(fd);
        return std::unexpected(statusOfErrno(error));
      }
      done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    auto item = parseItem(bytes);
    // A file that is not an item, or one whose names differ from those asked for, is reported
    // and left in place: guessing at it could lose a secret.
    if (!item || item->service != service || item->account != account) {
      return std::unexpected(decodeError);
    }
    return std::move(*item);
  }

  Status ensureFolder() const {
    if (!Folders::createPrivateFolder(folder_, 0700)) {
      return statusOfErrno(errno);
    }
    struct stat info{};
    // lstat does not follow links, so a symbolic link in the folder's place is refused even when
    // it leads to a directory.
    if (::lstat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return ioError;
    }
    if ((info.st_mode & 0777) != 0700 && ::chmod(folder_.c_str(), 0700) != 0) {
      return statusOfErrno(errno);
    }
    return success;
  }

  Status write(const Item& item, bool replace) const {
    if (Status status = ensureFolder(); status != success) {
      return status;
    }
    SecretBytes bytes(magic.begin(), magic.end());
    appendField(bytes, bytesOf(item.service));
    appendField(bytes, bytesOf(item.account));
    appendField(bytes, bytesOf(item.label));
    appendField(bytes, item.data);

    auto target = itemPath(item.service, item.account);
    if (!target) {
      return notAvailable;
    }
    // The temporary file lies in the same folder because rename and link work only within one file
    // system. mkstemp overwrites the X's in this string, which from then on holds the real name.
    std::string temporary = folder_.string();
    temporary.append("/.").append(target->filename().string()).append(".XXXXXX");
    int fd = ::mkstemp(temporary.data());  // mode 0600 from the start
    if (fd < 0) {
      return statusOfErrno(errno);
    }
    auto fail = [&](int error) {
      ::close(fd);
      ::unlink(temporary.c_str());
      return statusOfErrno(error);
    };
    if (::fchmod(fd, 0600) != 0) {
      return fail(errno);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote < 0 && errno == EINTR) {
        continue;
      }
      if (wrote <= 0) {
        return fail(wrote < 0 ? errno : EIO);
      }
      done += static_cast<std::size_t>(wrote);
    }
    // The contents must reach the disk before the final name points at them, or a crash could
    // leave that name on an incomplete file.
    if (::fsync(fd) != 0) {
      return fail(errno);
    }
    ::close(fd);
    int moved = 0;
    if (replace) {
      moved = ::rename(temporary.c_str(), target->c_str());
    } else {
      // A hard link never replaces an item that appeared meanwhile.
      moved = ::link(temporary.c_str(), target->c_str());
      // Kept aside because unlink may change errno, which the check below still needs.
      int error = errno;
      ::unlink(temporary.c_str());
      errno = error;
    }
    if (moved != 0) {
      int error = errno;
      ::unlink(temporary.c_str());
      // EEXIST from link means that another process added the same item after doAdd had looked.
      return (!replace && error == EEXIST) ? duplicateItem : statusOfErrno(error);
    }
    // Flushes the folder's new entry too, so that the name survives a power loss. This is best
    // effort: the item is already in place, and a failure here does not change the result.
    if (int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return success;
  }

  std::filesystem::path folder_;
  // Separate from the base class's private mutex. It makes the look and the write in doAdd and
  // doUpdate one step among threads sharing this object, but does not hold off other processes.
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Keychain> makeFileKeychain(const std::filesystem::path& folder) {
  return std::make_unique<FileKeychain>(folder);
}

}  // namespace platform
