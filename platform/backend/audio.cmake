# Audio drivers (sdl, null, file): sources and libraries of platform_backend.
