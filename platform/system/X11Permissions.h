#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/system/Permissions.h"

namespace platform {

class X11Connection;

// Permissions as an X server gives them. Its probes go over a connection of its own, a client
// apart from the program's windows, so that asking about a keyboard grab never meets (or ends)
// a grab of our own.
class X11Permissions final : public Permissions {
 public:
  explicit X11Permissions(std::string displayName);
  ~X11Permissions() override;

  bool screenCaptureAccess() override;
  bool requestScreenCaptureAccess() override { return screenCaptureAccess(); }
  bool isSecureInputEnabled() override;

 private:
  X11Connection* probe();

  std::mutex mutex_;
  std::string displayName_;
  std::unique_ptr<X11Connection> connection_;
};

}  // namespace platform
