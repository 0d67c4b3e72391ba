# Display drivers (sdl, headless), fonts and PNG output: sources and libraries of platform_backend.
