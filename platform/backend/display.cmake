# Display drivers (sdl, headless), fonts and PNG output: sources and libraries of platform_backend.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DOLMETS_DISPLAY_DEPS REQUIRED IMPORTED_TARGET freetype2 fontconfig libpng)
# SDL2's headers only: the library is loaded when a driver first needs it (sdl_library.cpp).
pkg_check_modules(DOLMETS_SDL REQUIRED sdl2)
list(APPEND BACKEND_DISPLAY_SOURCES display_select.cpp display_headless.cpp display_sdl.cpp
     sdl_library.cpp x11_dpi.cpp font_rasterizer.cpp png_writer.cpp)
list(APPEND BACKEND_DISPLAY_LIBS PkgConfig::DOLMETS_DISPLAY_DEPS)
