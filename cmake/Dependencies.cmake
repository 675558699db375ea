# Every outside library is found once here, as imported targets the folders link by name.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)

pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# The public-suffix list: which names are top-level domains, for telling a host from a dotted word.
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo pango fontconfig freetype2 harfbuzz)
pkg_check_modules(GDKPIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-xkb xcb-keysyms xkbcommon xkbcommon-x11)
# The X11 display and the desktop's services: the extensions the display and the system platform use.
pkg_check_modules(XCBEXT REQUIRED IMPORTED_TARGET
  xcb-xtest xcb-xinput xcb-xfixes xcb-randr xcb-composite xcb-shape xcb-ewmh xcb-icccm xcb-image
  xcb-util xcb-render xcb-damage xcb-screensaver xcb-shm cairo-xcb)
# The X-Resource extension tells which process owns a window that does not say so itself.
pkg_check_modules(XCBRES REQUIRED IMPORTED_TARGET xcb-res)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(CANBERRA REQUIRED IMPORTED_TARGET libcanberra)

if(KIVO_TESTS)
  find_package(GTest REQUIRED)
  enable_testing()
endif()
if(KIVO_BENCH)
  find_package(benchmark REQUIRED)
endif()
