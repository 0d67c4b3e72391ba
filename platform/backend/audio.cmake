# Audio drivers (sdl, null, file, loopback): sources and libraries of platform_backend.
list(APPEND BACKEND_AUDIO_SOURCES audio_select.cpp audio_pacer.cpp audio_null.cpp audio_file.cpp
     audio_loopback.cpp audio_sdl.cpp wav_reader.cpp wav_writer.cpp)
list(APPEND BACKEND_AUDIO_LIBS ${CMAKE_DL_LIBS})
