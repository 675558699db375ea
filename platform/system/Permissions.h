#pragma once

#include <memory>
#include <mutex>

namespace platform {

class X11Connection;

// The permissions Kivo asks the system about, beyond Accessibility (AppAccessibility's trust
// check): whether it may capture the screen, and whether secure keyboard entry is on somewhere
// (a password field or prompt holding the keyboard), when typing into another program is off.
//
// On X11 no permission guards the screen: any client reads the root window, so capture is
// granted whenever the server lets us read it, and asking changes nothing. Secure entry is a
// keyboard another client has grabbed, as password prompts do: synthetic keys would go to it.
class Permissions {
 public:
  virtual ~Permissions() = default;

  virtual bool screenCaptureAccess() = 0;
  // Asks for the permission (where the platform shows its prompt); answers the state after.
  virtual bool requestScreenCaptureAccess() = 0;
  virtual bool isSecureInputEnabled() = 0;

  // The process-wide default (SystemPlatform::get<Permissions>()) and its two makers.
  static Permissions& shared();
  static std::unique_ptr<Permissions> makeSimulated();
  static std::unique_ptr<Permissions> makeReal(X11Connection& connection);
};

// Permissions tests set: screen capture refused until granted (a request grants it when the
// test says the user would), secure input off until switched on.
class SimulatedPermissions final : public Permissions {
 public:
  bool screenCaptureAccess() override;
  bool requestScreenCaptureAccess() override;
  bool isSecureInputEnabled() override;

  void setScreenCapture(bool granted);
  // Whether a request grants the permission (the user's answer to the prompt).
  void setGrantsOnRequest(bool grants);
  void setSecureInput(bool enabled);
  int screenCaptureRequests() const;

 private:
  mutable std::mutex mutex_;
  bool screenCapture_ = false;
  bool grantsOnRequest_ = false;
  bool secureInput_ = false;
  int requests_ = 0;
};

}  // namespace platform
