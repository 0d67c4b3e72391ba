/*
 * Settles one process-wide scale factor, from the environment variable if it parses and otherwise
 * from the display's dpi. The once flag guards that decision, and setting a scale by hand uses the
 * flag up too, so the automatic choice cannot overwrite it later.
 */
#include "platform/interface/Scale.h"

#include "platform/backend/display_driver.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

constexpr float kDpiAtScale1 = 96;

std::once_flag decided;
std::atomic<float> current_scale{1};

float round_to_step(float scale)
{
    return std::round(scale * 2) / 2;
}

float decide_scale()
{
    // An empty variable counts as unset and prints no warning.
    if (const char* text = std::getenv("DOLMETS_SCALE"); text && *text) {
        if (const float scale = parse_scale(text); scale > 0)
            return scale;
        std::fprintf(stderr,
                     "DOLMETS_SCALE: \"%s\" is not a scale from %g to %g, using the "
                     "display's\n",
                     text, double(kMinScale), double(kMaxScale));
    }
    const DisplayDriver* driver = display_driver();
    return scale_for_dpi(driver->dpi ? driver->dpi() : 0);
}

} // namespace

float scale_for_dpi(float dpi)
{
    // Written as a negation so that NaN also gives 1.
    if (!(dpi > 0))
        return 1;
    // 120 dpi is 1.25, doubled 2.5, rounded to 3 and halved to 1.5.
    return std::clamp(round_to_step(dpi / kDpiAtScale1), kMinScale, kMaxScale);
}

float parse_scale(const std::string& text)
{
    float value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // The whole text must be a number: "2x" stops before the end and gives 0.
    if (error != std::errc() || at != end || !std::isfinite(value))
        return 0;
    const float scale = round_to_step(value);
    // The range is checked after rounding, so 0.8 passes as 1.
    return scale >= kMinScale && scale <= kMaxScale ? scale : 0;
}

float interface_scale()
{
    std::call_once(decided, [] { current_scale.store(decide_scale()); });
    return current_scale.load();
}

void set_interface_scale(float scale)
{
    std::call_once(decided, [] {}); // a later first call keeps this one
    current_scale.store(std::clamp(round_to_step(scale), kMinScale, kMaxScale));
}
