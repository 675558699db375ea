/*
 * Checks that the permission answers follow the state of the X server, where a keyboard grabbed by
 * another client counts as secure input, and that the simulated version follows its switches.
 */
#include "platform/system/X11Permissions.h"

#include <gtest/gtest.h>

#include "platform/x11/tests/X11TestSupport.h"

namespace platform {
namespace {

using X11PermissionsTest = X11Fixture;

TEST_F(X11PermissionsTest, SecureInputIsAKeyboardAnotherClientHoldsAndCaptureIsOpen) {
  // Opened by display name, so it is a separate client from the fixture's connection, whose grab
  // below therefore counts as another's.
  X11Permissions permissions(server->displayName());
  EXPECT_TRUE(permissions.screenCaptureAccess());
  EXPECT_TRUE(permissions.requestScreenCaptureAccess());
  EXPECT_FALSE(permissions.isSecureInputEnabled());
  EXPECT_FALSE(permissions.isSecureInputEnabled()) << "asking lets go of the keyboard again";

  // A password prompt takes the keyboard.
  auto grabbed = connection->reply(xcb_grab_keyboard(connection->xcb(), 0, connection->root(), XCB_CURRENT_TIME,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                   xcb_grab_keyboard_reply);
  ASSERT_TRUE(grabbed);
  ASSERT_EQ((*grabbed)->status, XCB_GRAB_STATUS_SUCCESS);
  EXPECT_TRUE(permissions.isSecureInputEnabled());
  ASSERT_TRUE(connection->check(xcb_ungrab_keyboard_checked(connection->xcb(), XCB_CURRENT_TIME)));
  EXPECT_FALSE(permissions.isSecureInputEnabled());
}

TEST(SimulatedPermissionsTests, ScreenCaptureIsGrantedOnlyWhenTheUserSaysSo) {
  SimulatedPermissions permissions;
  EXPECT_FALSE(permissions.requestScreenCaptureAccess());
  permissions.setGrantsOnRequest(true);
  EXPECT_TRUE(permissions.requestScreenCaptureAccess());
  EXPECT_TRUE(permissions.screenCaptureAccess());
  // The refused request counts as well as the granted one; asking for the present access in
  // between adds nothing.
  EXPECT_EQ(permissions.screenCaptureRequests(), 2);
  permissions.setSecureInput(true);
  EXPECT_TRUE(permissions.isSecureInputEnabled());
}

}  // namespace
}  // namespace platform
