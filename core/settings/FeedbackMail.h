#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// The Feedback tab's mail: a mailto link with a subject and a body the user fills in.
// Nothing is sent by Kivo; the settings program opens the link.
namespace FeedbackMail {

enum class Kind { featureRequest, bugReport };

// The product's support address, the recipient the settings program passes in.
inline constexpr std::string_view supportAddress = "feedback@brenvald.dk";

// What a bug report needs to know of the system it came from: Kivo's version and build, the
// distribution (its os-release name), the kernel, the desktop and the session type (x11,
// wayland), each under a label that says which it is.
struct SystemInfo {
  std::string version;
  std::string build;
  std::string distribution;
  std::string kernel;
  std::string desktop;
  std::string session;

  std::vector<std::string> lines() const;

  friend bool operator==(const SystemInfo&, const SystemInfo&) = default;
};

std::string_view subject(Kind kind);
std::string body(Kind kind, const SystemInfo& info);
// None only when the joined text is no valid link.
std::optional<std::string> url(Kind kind, std::string_view recipient, const SystemInfo& info);

// RFC 3986 percent-encoding, byte by byte, leaving the unreserved characters and `alsoKept`.
std::string percentEncoded(std::string_view text, std::string_view alsoKept = {});

}  // namespace FeedbackMail
}  // namespace kivo
