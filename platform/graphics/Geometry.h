#pragma once

// Points, sizes and rectangles are values of the Foundation stand-in, so that the layers below
// graphics (the X11 connection's screens) share them; drawing code keeps naming them here.
#include "platform/foundation/Geometry.h"
