// The sdl display: one native SDL2 window per kit window, the framebuffer shown through a
// streaming texture. Every SDL call runs on the thread that runs pump() (the main thread);
// window threads queue their requests and wake it.

#include "platform/backend/display_driver.h"

#include "platform/backend/sdl_library.h"
#include "platform/backend/x11_dpi.h"

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <atomic>
#include <deque>
#include <thread>
#include <functional>
#include <mutex>
#include <unordered_map>

struct DisplayWindow {
    DisplaySink sink;          // cleared by destroy_window under deliver_mutex
    DisplayWindowSpec spec;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int32 texture_width = 0, texture_height = 0;

    std::mutex frame_mutex;    // guards the shadow copy between present() and the pump
    std::vector<uint32> shadow;
    int32 width = 0, height = 0;
    bool frame_dirty = false;
    uint64 presented = 0;      // frames handed over / shown, for sync()
    uint64 shown = 0;
    std::condition_variable frame_shown;
};

namespace {

struct SdlState {
    std::mutex queue_mutex;
    std::deque<std::function<void()>> queue;       // work for the pump thread
    std::mutex deliver_mutex;                      // held while a sink is called
    std::unordered_map<uint32, DisplayWindow*> by_id; // pump thread only
    std::vector<DisplayWindow*> windows;           // pump thread only
    uint32 wake_event = 0;
    std::vector<std::string> drop_paths;            // between SDL_DROPBEGIN and SDL_DROPCOMPLETE
    bool dropping = false;
    uint32 buttons = 0; // held, as the events tell it (the live state may be ahead of them)
    uint32 key_modifiers = 0; // of the last key press, which the text it types follows
    std::atomic<std::thread::id> pump_thread{};
};

SdlState& state()
{
    static SdlState* s = new SdlState;
    return *s;
}

void wake()
{
    SDL_Event event{};
    event.type = state().wake_event;
    sdl().SDL_PushEvent(&event);
}

void post(std::function<void()> work)
{
    {
        std::lock_guard lock(state().queue_mutex);
        state().queue.push_back(std::move(work));
    }
    wake();
}

status_t sdl_init()
{
    if (!sdl_library_open())
        return B_ERROR;
    sdl().SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    sdl().SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    sdl().SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the application turns SIGINT/SIGTERM into a quit
    sdl().SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1"); // an open window is no reason to stay awake
    // The software renderer draws into the window's surface. Left to itself SDL backs that
    // surface with a hidden OpenGL renderer, whose drawable keeps the size a window had when it
    // was created if the window is resized before it is first shown (alerts are): only a corner
    // of the frame reaches the screen. X11's own images are made at the window's size each time.
    sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only the drivers of a real desktop, those the environment names: SDL's off-screen driver
    // would run the program invisibly when the named display does not answer. SDL_VIDEODRIVER
    // still overrides this.
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != '\0';
    };
    const bool x11 = named("DISPLAY"), wayland = named("WAYLAND_DISPLAY");
    sdl().SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 == wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
    if (sdl().SDL_Init(SDL_INIT_VIDEO) != 0)
        return B_ERROR;
    state().wake_event = sdl().SDL_RegisterEvents(1);
    sdl().SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    sdl().SDL_StartTextInput();
    return B_OK;
}

void open_native(DisplayWindow* w)
{
    const DisplayWindowSpec& s = w->spec;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (s.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (s.look != DisplayLook::titled)
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
    if (s.look == DisplayLook::borderless)
        flags |= SDL_WINDOW_POPUP_MENU;
    if (s.always_on_top)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    w->window = sdl().SDL_CreateWindow(s.title.c_str(), s.x, s.y, s.width, s.height, flags);
    if (!w->window)
        return;
    sdl().SDL_SetWindowMinimumSize(w->window, std::max(1, s.min_width), std::max(1, s.min_height));
    sdl().SDL_SetWindowMaximumSize(w->window, s.max_width, s.max_height);
    w->renderer = sdl().SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
    state().by_id[sdl().SDL_GetWindowID(w->window)] = w;
    state().windows.push_back(w);
}

void close_native(DisplayWindow* w)
{
    if (w->window)
        state().by_id.erase(sdl().SDL_GetWindowID(w->window));
    std::erase(state().windows, w);
    if (w->texture)
        sdl().SDL_DestroyTexture(w->texture);
    if (w->renderer)
        sdl().SDL_DestroyRenderer(w->renderer);
    if (w->window)
        sdl().SDL_DestroyWindow(w->window);
    {
        std::lock_guard lock(w->frame_mutex);
        w->shown = w->presented;
    }
    w->frame_shown.notify_all();
    delete w;
}

DisplayWindow* sdl_create(const DisplayWindowSpec& spec, DisplaySink sink)
{
    auto* w = new DisplayWindow;
    w->sink = sink;
    w->spec = spec;
    post([w] { open_native(w); });
    return w;
}

void sdl_destroy(DisplayWindow* w)
{
    {
        std::lock_guard lock(state().deliver_mutex);
        w->sink = DisplaySink{};
    }
    post([w] { close_native(w); });
}

void sdl_show(DisplayWindow* w, bool shown)
{
    post([w, shown] {
        if (!w->window)
            return;
        if (shown) {
            sdl().SDL_ShowWindow(w->window);
            if (w->spec.look == DisplayLook::titled)
                sdl().SDL_RaiseWindow(w->window);
        } else {
            sdl().SDL_HideWindow(w->window);
        }
    });
}

void sdl_move(DisplayWindow* w, int32 x, int32 y)
{
    post([w, x, y] {
        if (w->window)
            sdl().SDL_SetWindowPosition(w->window, x, y);
    });
}

void sdl_resize(DisplayWindow* w, int32 width, int32 height)
{
    post([w, width, height] {
        if (w->window)
            sdl().SDL_SetWindowSize(w->window, width, height);
    });
}

void sdl_limits(DisplayWindow* w, int32 min_w, int32 min_h, int32 max_w, int32 max_h)
{
    post([w, min_w, min_h, max_w, max_h] {
        if (!w->window)
            return;
        sdl().SDL_SetWindowMinimumSize(w->window, std::max(1, min_w), std::max(1, min_h));
        sdl().SDL_SetWindowMaximumSize(w->window, max_w, max_h);
    });
}

void sdl_title(DisplayWindow* w, const char* title)
{
    post([w, t = std::string(title ? title : "")] {
        if (w->window)
            sdl().SDL_SetWindowTitle(w->window, t.c_str());
    });
}

void sdl_raise(DisplayWindow* w)
{
    post([w] {
        if (w->window)
            sdl().SDL_RaiseWindow(w->window);
    });
}

void sdl_transient(DisplayWindow* w, DisplayWindow* parent)
{
    post([w, parent] {
        // The parent may have closed since: only a window still open is used.
        const auto& open = state().windows;
        if (w->window && parent != w && std::find(open.begin(), open.end(), parent) != open.end() &&
            parent->window)
            sdl().SDL_SetWindowModalFor(w->window, parent->window);
    });
}

void sdl_present(DisplayWindow* w, const DisplayFrame& f)
{
    {
        std::lock_guard lock(w->frame_mutex);
        if (w->width != f.width || w->height != f.height) {
            w->width = f.width;
            w->height = f.height;
            w->shadow.assign(size_t(f.width) * size_t(f.height), 0);
            for (int32 y = 0; y < f.height; y++)
                std::copy_n(f.pixels + size_t(y) * size_t(f.stride), f.width,
                            w->shadow.begin() + ptrdiff_t(y) * f.width);
        } else {
            const int32 left = std::max(0, f.left), right = std::min(f.width - 1, f.right);
            const int32 top = std::max(0, f.top), bottom = std::min(f.height - 1, f.bottom);
            for (int32 y = top; y <= bottom && left <= right; y++)
                std::copy_n(f.pixels + size_t(y) * size_t(f.stride) + size_t(left),
                            right - left + 1,
                            w->shadow.begin() + ptrdiff_t(y) * f.width + left);
        }
        w->frame_dirty = true;
        w->presented++;
    }
    wake();
}

void sdl_sync(DisplayWindow* w)
{
    // The pump's own thread shows the frame at its next round; waiting here would only stall.
    if (state().pump_thread.load() == std::this_thread::get_id())
        return;
    std::unique_lock lock(w->frame_mutex);
    const uint64 target = w->presented;
    // Bounded: without a running pump nothing would ever be shown.
    w->frame_shown.wait_for(lock, std::chrono::milliseconds(200),
                            [&] { return w->shown >= target; });
}

void render(DisplayWindow* w)
{
    if (!w->window || !w->renderer)
        return;
    std::unique_lock lock(w->frame_mutex);
    if (!w->frame_dirty || w->width <= 0 || w->height <= 0)
        return;
    if (!w->texture || w->texture_width != w->width || w->texture_height != w->height) {
        if (w->texture)
            sdl().SDL_DestroyTexture(w->texture);
        w->texture = sdl().SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_STREAMING, w->width, w->height);
        w->texture_width = w->width;
        w->texture_height = w->height;
    }
    if (w->texture)
        sdl().SDL_UpdateTexture(w->texture, nullptr, w->shadow.data(), w->width * 4);
    w->frame_dirty = false;
    const uint64 shown = w->presented;
    lock.unlock();
    sdl().SDL_RenderClear(w->renderer);
    if (w->texture) {
        SDL_Rect dest{0, 0, w->texture_width, w->texture_height};
        sdl().SDL_RenderCopy(w->renderer, w->texture, nullptr, &dest);
    }
    sdl().SDL_RenderPresent(w->renderer);
    lock.lock();
    w->shown = shown;
    lock.unlock();
    w->frame_shown.notify_all();
}

void deliver(DisplayWindow* w, const DisplayEvent& event)
{
    std::lock_guard lock(state().deliver_mutex);
    if (w->sink.deliver)
        w->sink.deliver(w->sink.cookie, event);
}

DisplayWindow* window_for(uint32 id)
{
    auto it = state().by_id.find(id);
    return it == state().by_id.end() ? nullptr : it->second;
}

uint32 button_bit(uint8 sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

uint32 map_buttons(uint32 sdl_state)
{
    uint32 buttons = 0;
    if (sdl_state & SDL_BUTTON_LMASK)
        buttons |= 1;
    if (sdl_state & SDL_BUTTON_RMASK)
        buttons |= 2;
    if (sdl_state & SDL_BUTTON_MMASK)
        buttons |= 4;
    return buttons;
}

uint32 map_modifiers(uint16 mod)
{
    uint32 m = 0;
    if (mod & KMOD_SHIFT)
        m |= DISPLAY_SHIFT;
    if (mod & KMOD_CTRL)
        m |= DISPLAY_CTRL;
    if (mod & KMOD_ALT)
        m |= DISPLAY_ALT;
    return m;
}

// The one-byte key code of a key that types no text, or 0.
char special_key(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0a;
    case SDLK_ESCAPE: return 0x1b;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_DELETE: return 0x7f;
    case SDLK_LEFT: return 0x1c;
    case SDLK_RIGHT: return 0x1d;
    case SDLK_UP: return 0x1e;
    case SDLK_DOWN: return 0x1f;
    case SDLK_HOME: return 0x01;
    case SDLK_END: return 0x04;
    case SDLK_PAGEUP: return 0x0b;
    case SDLK_PAGEDOWN: return 0x0c;
    default: return 0;
    }
}

// The character of a keypad operator key, or 0: their key codes are no characters.
char keypad_character(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_DIVIDE: return '/';
    default: return 0;
    }
}

void deliver_drop(uint32 window_id, std::vector<std::string> paths)
{
    DisplayWindow* w = window_for(window_id);
    if (!w) {
        // Older window managers leave the window out; the window under the pointer it is.
        SDL_Window* focus = sdl().SDL_GetMouseFocus();
        w = focus ? window_for(sdl().SDL_GetWindowID(focus)) : nullptr;
    }
    if (!w || paths.empty())
        return;
    // The drop event has no position: the pointer's position at the drop is where it landed.
    int gx = 0, gy = 0, wx = 0, wy = 0;
    sdl().SDL_GetGlobalMouseState(&gx, &gy);
    sdl().SDL_GetWindowPosition(w->window, &wx, &wy);
    DisplayEvent event(DisplayEventKind::files_dropped);
    event.x = gx - wx;
    event.y = gy - wy;
    event.modifiers = map_modifiers(sdl().SDL_GetModState());
    event.paths = std::move(paths);
    deliver(w, event);
}

void translate(const SDL_Event& e)
{
    DisplayWindow* w = nullptr;
    DisplayEvent event(DisplayEventKind::mouse_moved);
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        w = window_for(e.button.windowID);
        event.kind = e.type == SDL_MOUSEBUTTONDOWN ? DisplayEventKind::mouse_down
                                                   : DisplayEventKind::mouse_up;
        event.x = e.button.x;
        event.y = e.button.y;
        if (e.type == SDL_MOUSEBUTTONDOWN)
            state().buttons |= button_bit(e.button.button);
        else
            state().buttons &= ~button_bit(e.button.button);
        event.buttons = state().buttons;
        event.clicks = e.button.clicks;
        event.modifiers = map_modifiers(sdl().SDL_GetModState());
        break;
    case SDL_MOUSEMOTION:
        w = window_for(e.motion.windowID);
        event.x = e.motion.x;
        event.y = e.motion.y;
        event.buttons = state().buttons = map_buttons(e.motion.state);
        event.modifiers = map_modifiers(sdl().SDL_GetModState());
        break;
    case SDL_MOUSEWHEEL: {
        w = window_for(e.wheel.windowID);
        event.kind = DisplayEventKind::wheel;
        event.x = e.wheel.mouseX;
        event.y = e.wheel.mouseY;
        // SDL's y is positive away from the user; ours towards, as a list scrolls down. A
        // desktop's "natural" scrolling has already turned the values round: kept so.
        event.wheel_x = e.wheel.preciseX;
        event.wheel_y = -e.wheel.preciseY;
        event.buttons = state().buttons;
        event.modifiers = map_modifiers(sdl().SDL_GetModState());
        if (event.wheel_x == 0 && event.wheel_y == 0)
            return;
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        w = window_for(e.key.windowID);
        event.kind = e.type == SDL_KEYDOWN ? DisplayEventKind::key_down : DisplayEventKind::key_up;
        event.modifiers = map_modifiers(e.key.keysym.mod);
        if (e.type == SDL_KEYDOWN)
            state().key_modifiers = event.modifiers;
        event.key = e.key.keysym.scancode;
        const SDL_Keycode sym = e.key.keysym.sym;
        // Text input carries typed characters; with Ctrl or Alt held there is none, so
        // shortcuts come from the key itself (the keypad's operators included).
        const bool from_key =
            e.type == SDL_KEYUP || (event.modifiers & (DISPLAY_CTRL | DISPLAY_ALT)) != 0;
        const char keypad = keypad_character(sym);
        if (char code = special_key(sym)) {
            event.bytes.assign(1, code);
        } else if (keypad != 0 && from_key) {
            event.bytes.assign(1, keypad);
        } else if (sym >= 0x20 && sym < 0x7f && from_key) {
            event.bytes.assign(1, char(sym));
        } else {
            return;
        }
        break;
    }
    case SDL_TEXTINPUT:
        w = window_for(e.text.windowID);
        event.kind = DisplayEventKind::key_down;
        // The modifiers of the press that typed it: the live state may be past it already.
        event.modifiers = state().key_modifiers;
        if (event.modifiers & (DISPLAY_CTRL | DISPLAY_ALT))
            return; // already delivered from the key event
        event.bytes = e.text.text;
        break;
    case SDL_DROPBEGIN:
        state().dropping = true;
        state().drop_paths.clear();
        return;
    case SDL_DROPFILE:
        if (e.drop.file) {
            std::string path = e.drop.file;
            sdl().SDL_free(e.drop.file);
            if (state().dropping)
                state().drop_paths.push_back(std::move(path));
            else
                deliver_drop(e.drop.windowID, {std::move(path)});
        }
        return;
    case SDL_DROPTEXT:
        sdl().SDL_free(e.drop.file);
        return;
    case SDL_DROPCOMPLETE:
        state().dropping = false;
        deliver_drop(e.drop.windowID, std::move(state().drop_paths));
        state().drop_paths.clear();
        return;
    case SDL_WINDOWEVENT:
        w = window_for(e.window.windowID);
        if (!w)
            return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: event.kind = DisplayEventKind::close_requested; break;
        case SDL_WINDOWEVENT_MOVED:
            event.kind = DisplayEventKind::moved;
            event.x = e.window.data1;
            event.y = e.window.data2;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            event.kind = DisplayEventKind::resized;
            event.width = e.window.data1;
            event.height = e.window.data2;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: event.kind = DisplayEventKind::activated; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: event.kind = DisplayEventKind::deactivated; break;
        case SDL_WINDOWEVENT_EXPOSED: {
            std::lock_guard lock(w->frame_mutex);
            w->frame_dirty = true;
            return;
        }
        default: return;
        }
        break;
    default: return;
    }
    if (w)
        deliver(w, event);
}

void run_queued()
{
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(state().queue_mutex);
            if (state().queue.empty())
                return;
            work = std::move(state().queue.front());
            state().queue.pop_front();
        }
        work();
    }
}

void sdl_pump(bigtime_t timeout)
{
    state().pump_thread = std::this_thread::get_id();
    run_queued();
    for (DisplayWindow* w : state().windows)
        render(w);
    SDL_Event event;
    const int ms = int(std::clamp<bigtime_t>(timeout / 1000, 0, 1000));
    if (sdl().SDL_WaitEventTimeout(&event, ms)) {
        do {
            if (event.type != state().wake_event)
                translate(event);
        } while (sdl().SDL_PollEvent(&event));
    }
    run_queued();
    for (DisplayWindow* w : state().windows)
        render(w);
}

void sdl_screen_size(int32* width, int32* height)
{
    SDL_Rect bounds{0, 0, 1920, 1080};
    sdl().SDL_GetDisplayBounds(0, &bounds);
    *width = bounds.w;
    *height = bounds.h;
}

void sdl_work_area(int32* x, int32* y, int32* width, int32* height)
{
    SDL_Rect bounds{0, 0, 1920, 1080};
    if (sdl().SDL_GetDisplayUsableBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
        sdl().SDL_GetDisplayBounds(0, &bounds);
    *x = bounds.x;
    *y = bounds.y;
    *width = bounds.w;
    *height = bounds.h;
}

} // namespace

const DisplayDriver sdl_display_driver = {
    "sdl",      sdl_init,  sdl_create,  sdl_destroy, sdl_show,    sdl_move,
    sdl_resize, sdl_limits, sdl_title,  sdl_raise,   sdl_present, sdl_sync,
    sdl_pump,   wake,      sdl_screen_size, sdl_work_area, sdl_transient, x11_dpi,
};
