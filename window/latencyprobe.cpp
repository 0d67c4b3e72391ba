/*
 * Finds the delay of a recorded count-in by sliding the known clicks along the recording and
 * keeping the lag with the highest normalized correlation. A second pass at that lag judges the
 * four beats separately. The correction itself is kept as text in the user's settings.
 */
#include "window/latencyprobe.h"

#include "platform/storage/SettingsFile.h"
#include "playback/player.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char kCorrectionKey[] = "latency-correction-us";
constexpr double kClearMatch = 0.5;

} // namespace

LatencyFound find_latency(const int16* recorded, int64 frames, int32 channels, int64 lead,
                          int32 rate)
{
    LatencyFound found;
    if (recorded == nullptr || frames <= 0 || channels <= 0 || rate <= 0)
        return found;
    // The clicks: the samples of the count-in that are not silent, and their energy.
    std::vector<std::pair<int64, double>> clicks;
    double click_energy = 0;
    for (int64 n = 0; n < DolmetsPlayer::kCountInFrames; n++) {
        const double v = DolmetsPlayer::CountInSample(n, rate);
        if (v != 0) {
            clicks.emplace_back(n, v);
            click_energy += v * v;
        }
    }
    // The mean of the channels at one frame, scaled to -1 … 1.
    const auto heard = [&](int64 n) {
        double sum = 0;
        for (int32 c = 0; c < channels; c++)
            sum += recorded[n * channels + c];
        return sum / (channels * 32768.0);
    };
    // Less than half a beat: a click later than that would be the next one come early.
    const int64 latest = DolmetsPlayer::kCountInFrames / 9;
    for (int64 lag = -lead; lag <= latest; lag++) {
        double product = 0;
        double energy = 0;
        for (const auto& [n, v] : clicks) {
            const int64 at = lead + lag + n;
            // Clicks outside the recording add nothing here, but click_energy still counts them,
            // so a lag that loses clicks scores lower.
            if (at < 0 || at >= frames)
                continue;
            const double r = heard(at);
            product += v * r;
            energy += r * r;
        }
        // Silence under all the clicks would divide by zero below.
        if (energy <= 0)
            continue;
        const double match = product / std::sqrt(click_energy * energy);
        // Starting from 0 with a strict comparison, this ignores negative correlation and keeps
        // the earliest of equal lags.
        if (match > found.match) {
            found.match = match;
            found.frames = lag;
        }
    }
    found.clear = found.match > kClearMatch;
    // Each beat's click at the lag found.
    constexpr int64 kBeat = DolmetsPlayer::kCountInFrames / 4;
    double product[4] = {}, click[4] = {}, energy[4] = {};
    for (const auto& [n, v] : clicks) {
        const int64 at = lead + found.frames + n;
        if (at < 0 || at >= frames)
            continue;
        const double r = heard(at);
        // The cap puts frames left over by the division into the last beat: with 10 frames, kBeat
        // is 2 and frame 9 would give 4.
        const size_t beat = size_t(std::min<int64>(n / kBeat, 3));
        product[beat] += v * r;
        click[beat] += v * v;
        energy[beat] += r * r;
    }
    found.steady = found.clear;
    for (size_t beat = 0; beat < 4; beat++)
        found.steady = found.steady && energy[beat] > 0 &&
                       product[beat] / std::sqrt(click[beat] * energy[beat]) > kClearMatch;
    return found;
}

double stored_latency_correction()
{
    const auto value = read_user_setting(kCorrectionKey);
    if (!value)
        return 0;
    char* end = nullptr;
    const double us = std::strtod(value->c_str(), &end);
    // Text without a leading number, a value that isn't finite, or one of ten seconds or more
    // counts as no correction.
    return end != value->c_str() && std::isfinite(us) && std::abs(us) < 1e7 ? us : 0;
}

status_t store_latency_correction(double microseconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", microseconds);
    return write_user_settings({{kCorrectionKey, std::string(text)}});
}
