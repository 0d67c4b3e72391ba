# Audio drivers (sdl, null, file): sources and libraries of platform_backend.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DOLMETS_AUDIO_DEPS REQUIRED IMPORTED_TARGET sdl2)
list(APPEND BACKEND_AUDIO_SOURCES audio_select.cpp audio_pacer.cpp audio_null.cpp audio_file.cpp
     audio_sdl.cpp wav_reader.cpp wav_writer.cpp)
list(APPEND BACKEND_AUDIO_LIBS PkgConfig::DOLMETS_AUDIO_DEPS ${CMAKE_DL_LIBS})
