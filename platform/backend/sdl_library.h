#pragma once
// SDL2, loaded the first time a driver opens it: a program that uses only the headless display
// and the null or file audio driver (a mix-down) never maps SDL and the many libraries SDL
// brings. Each member is SDL's own function of the same name.

#include <SDL2/SDL.h>

#define DOLMETS_SDL_FUNCTIONS(X) \
    X(SDL_CloseAudioDevice) \
    X(SDL_CreateRenderer) \
    X(SDL_CreateTexture) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyRenderer) \
    X(SDL_DestroyTexture) \
    X(SDL_DestroyWindow) \
    X(SDL_EventState) \
    X(SDL_GetAudioDeviceName) \
    X(SDL_GetAudioDeviceStatus) \
    X(SDL_GetDisplayBounds) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetGlobalMouseState) \
    X(SDL_GetModState) \
    X(SDL_GetMouseFocus) \
    X(SDL_GetNumAudioDevices) \
    X(SDL_GetWindowID) \
    X(SDL_GetWindowPosition) \
    X(SDL_HideWindow) \
    X(SDL_Init) \
    X(SDL_InitSubSystem) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_PollEvent) \
    X(SDL_PushEvent) \
    X(SDL_QuitSubSystem) \
    X(SDL_RaiseWindow) \
    X(SDL_RegisterEvents) \
    X(SDL_RenderClear) \
    X(SDL_RenderCopy) \
    X(SDL_RenderPresent) \
    X(SDL_SetHint) \
    X(SDL_SetWindowMaximumSize) \
    X(SDL_SetWindowMinimumSize) \
    X(SDL_SetWindowModalFor) \
    X(SDL_SetWindowPosition) \
    X(SDL_SetWindowSize) \
    X(SDL_SetWindowTitle) \
    X(SDL_ShowWindow) \
    X(SDL_StartTextInput) \
    X(SDL_UpdateTexture) \
    X(SDL_WaitEventTimeout) \
    X(SDL_free)

struct SdlLibrary {
#define DOLMETS_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    DOLMETS_SDL_FUNCTIONS(DOLMETS_SDL_MEMBER)
#undef DOLMETS_SDL_MEMBER
};

// Loads libSDL2 once; false (the reason printed once on standard error) when it or one of its
// functions cannot be found. Thread-safe.
bool sdl_library_open();

// The functions; only after sdl_library_open() returned true.
const SdlLibrary& sdl();
