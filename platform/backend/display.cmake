# Display drivers (sdl, headless), fonts and PNG output: sources and libraries of platform_backend.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DOLMETS_DISPLAY_DEPS REQUIRED IMPORTED_TARGET sdl2 freetype2 fontconfig libpng)
list(APPEND BACKEND_DISPLAY_SOURCES display_select.cpp display_headless.cpp display_sdl.cpp
     font_rasterizer.cpp png_writer.cpp)
list(APPEND BACKEND_DISPLAY_LIBS PkgConfig::DOLMETS_DISPLAY_DEPS)
