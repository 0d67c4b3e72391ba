/*
 * Loads SDL at run time and fills one shared table of function pointers, which sdl() hands out
 * once sdl_library_open() has succeeded.
 */
#include "platform/backend/sdl_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

SdlLibrary functions;

bool load()
{
    // Kept loaded for the life of the process.
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "SDL: cannot load: %s\n", dlerror());
        return false;
    }
    // A missing function doesn't stop the lookup, so one run reports every absent name.
    bool complete = true;
#define DOLMETS_SDL_LOOKUP(name)                                                        \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));       \
    if (functions.name == nullptr) {                                                    \
        std::fprintf(stderr, "SDL: the library has no %s\n", #name);                   \
        complete = false;                                                               \
    }
    DOLMETS_SDL_FUNCTIONS(DOLMETS_SDL_LOOKUP)
#undef DOLMETS_SDL_LOOKUP
    return complete;
}

} // namespace

bool sdl_library_open()
{
    // Concurrent first callers wait for the same load, and a failure is remembered, not retried.
    static const bool loaded = load();
    return loaded;
}

const SdlLibrary& sdl()
{
    return functions;
}
