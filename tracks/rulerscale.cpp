#include "tracks/rulerscale.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

// Milliseconds of a time, truncated toward zero; -1 for negative (or unusable) times. Times
// beyond what an int64 holds are clamped rather than converted out of range.
int64 time_to_ms(float t)
{
    const double ms = std::trunc(double(t) * 1000.0);
    if (!(ms >= 0))
        return -1;
    return ms < 9.0e15 ? int64(ms) : int64(9.0e15);
}

int write_ms(int64 ms, char* buffer, size_t size)
{
    const int64 minutes = ms / 60000;
    const int64 seconds = ms / 1000 - minutes * 60;
    return std::snprintf(buffer, size, "%02lld:%02lld:%03lld", (long long)minutes,
                         (long long)seconds, (long long)(ms % 1000));
}

} // namespace

RulerTickStep ruler_tick_step(float pps)
{
    // The thresholds up to 1.5 are double constants, the later ones float constants; the last
    // threshold that pps reaches wins.
    struct Row
    {
        bool reached;
        float step;
        const char* format;
    };
    const Row rows[] = {
        {pps >= 0.005, 6000, "%1.1f"},
        {pps >= 0.015, 2000, "%1.1f"},
        {pps >= 0.03, 1000, "%1.1f"},
        {pps >= 0.05, 600, "%1.1f"},
        {pps >= 0.15, 200, "%1.1f"},
        {pps >= 0.3, 100, "%1.1f"},
        {pps >= 0.5, 60, "%1.1f"},
        {pps >= 1.5, 20, "%1.1f"},
        {pps >= 3.0f, 10, "%1.1f"},
        {pps >= 6.0f, 5, "%1.1f"},
        {pps >= 15.0f, 2, "%1.1f"},
        {pps >= 30.0f, 1, "%1.1f"},
        {pps >= 60.0f, 0.5f, "%1.1f"},
        {pps >= 150.0f, 0.2f, "%1.1f"},
        {pps >= 300.0f, 0.1f, "%1.1f"},
        {pps >= 600.0f, 0.05f, "%1.2f"},
        {pps >= 1500.0f, 0.02f, "%1.2f"},
        {pps >= 3000.0f, 0.01f, "%1.2f"},
        {pps >= 6000.0f, 0.005f, "%1.3f"},
        {pps >= 15000.0f, 0.002f, "%1.3f"},
        {pps >= 30000.0f, 0.001f, "%1.3f"},
        {pps >= 60000.0f, 0.0005f, "%1.4f"},
        {pps >= 150000.0f, 0.0002f, "%1.4f"},
        {pps >= 300000.0f, 0.0001f, "%1.4f"},
    };
    bool any = false;
    RulerTickStep result{1, "%1.1f"};
    for (const Row& row : rows) {
        if (row.reached) {
            result = {row.step, row.format};
            any = true;
        }
    }
    if (any || !(pps > 0))
        return result;
    // Very long views: keep the 1-2-6 pattern of the table until ticks are 30 pixels apart.
    // The float range of steps ends at about 1e38 s, far beyond any view of a float timeline.
    for (double decade = 10000; decade < 1e37; decade *= 10) {
        for (double factor : {1.0, 2.0, 6.0}) {
            if (decade * factor * pps >= 30)
                return {float(decade * factor), "%1.1f"};
        }
    }
    return {1e37f, "%1.1f"};
}

bool format_time_text(float t, char* buffer, size_t size)
{
    if (size == 0)
        return false;
    const int64 ms = time_to_ms(t);
    if (ms < 0) {
        buffer[0] = '\0';
        return false;
    }
    write_ms(ms, buffer, size);
    return true;
}

bool format_range_text(float s, float e, char* buffer, size_t size)
{
    const int64 s_ms = time_to_ms(s);
    const int64 e_ms = time_to_ms(e);
    if (s_ms < 0 || e_ms < 0 || size == 0)
        return false;
    char first[64];
    char second[64];
    write_ms(s_ms, first, sizeof first);
    write_ms(e_ms, second, sizeof second);
    std::snprintf(buffer, size, "%s - %s", first, second);
    return true;
}
