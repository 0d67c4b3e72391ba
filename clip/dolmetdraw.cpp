// A clip's face in its lane: the white rectangle, the loading bar, the waveform as one
// min-max line per column and channel (from the samples in memory or from the peak picture),
// the active frame and the three labels.

#include "clip/dolmet.h"

#include "clip/peaks.h"

#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr rgb_color kLoadingColor = {50, 100, 200, 255};
constexpr rgb_color kLabelBoxColor = {220, 220, 255, 255};
constexpr rgb_color kLabelTextColor = {0, 0, 0, 255};
constexpr int32 kBatchLines = 256;
constexpr int32 kPrefetchColumns = 8; // how far ahead the peak picture is fetched

// Where a channel's line lies: its centre row and pixels per sample unit.
struct ChannelScale
{
    float centre;
    float scale;
};

// The first index of the run of source items (frames or peak points) that column c covers:
// trunc(c_offset × per_column) + first, in 64 bits so that no product overflows.
int64 run_start(int32 c_offset, double per_column, int64 first)
{
    return int64(std::trunc(double(c_offset) * per_column)) + first;
}

// Collects the lines of the columns into batches of 256 lines (128 stereo or 256 mono
// columns): a full batch is closed and synced, the last partial one closed without a sync.
class LineBatch
{
public:
    explicit LineBatch(BView* view) : view(view) {}
    ~LineBatch() { Finish(); }
    // Closes the last, partial batch.
    void Finish()
    {
        if (open)
            view->EndLineArray();
        open = false;
    }
    void Add(float x, float y0, float y1, rgb_color color)
    {
        if (!open) {
            view->BeginLineArray(kBatchLines);
            open = true;
        }
        view->AddLine(BPoint(x, y0), BPoint(x, y1), color);
        if (++count == kBatchLines) {
            view->EndLineArray();
            view->Sync();
            open = false;
            count = 0;
        }
    }

private:
    BView* view;
    int32 count = 0;
    bool open = false;
};

} // namespace

void Dolmet::Draw(BView* view, BRect update)
{
    // The picture and the samples are the whole sound's; the clip shows its region of them.
    const int32 frame_count = frames.load();
    const int64 region_first = RegionFirst();
    const int64 first_frame = region_first + first_shown_frame;
    if (view_time == 0 || shown_frames <= 0 || frame_count == 0 || rate == 0)
        return;

    const BRect bounds = view->Bounds();
    const float h = bounds.bottom - bounds.top + 1;
    update.top = bounds.top;
    update.bottom = bounds.bottom;
    update.right = std::min(update.right, bounds.right);
    if (update.right < shown_x || update.left > shown_last_x)
        return;

    view->SetDrawingMode(B_OP_COPY);
    view->SetPenSize(1);
    const BRect clip_rect(x, bounds.top, x + width_px - 1, bounds.bottom);
    view->SetHighColor(wave_back);
    view->FillRect(clip_rect);

    const float progress = load_progress.load();
    if (progress >= 0 && progress <= 1) {
        view->SetHighColor(kLoadingColor);
        view->FillRect(BRect(x, bounds.top, x + (width_px - 1) * progress, bounds.bottom));
    }

    const int32 first_column = std::max(int32(std::max(update.left, -1e9f)), shown_x);
    const int32 last_column = std::min(int32(std::min(update.right, 1e9f)), shown_last_x);
    const double fpc = shown_px > 0 ? double(float(shown_frames) / float(shown_px)) : 0;
    const bool stereo = channels >= 2; // more channels are drawn as their stereo fold-down
    const int32 points = peak_count.load();
    const int8* data = samples.load();

    ChannelScale left_scale{h / 2, h / 65536};
    ChannelScale right_scale{3 * h / 4, h / 131072};
    if (stereo)
        left_scale = {h / 4, h / 131072};
    if (bps == 1 && points < 1) {
        left_scale.scale = stereo ? h / 512 : h / 256;
        right_scale.scale = h / 512;
    }
    const rgb_color first_color = stereo ? left_color : mono_color;
    LineBatch batch(view);
    const auto add_column = [&](int32 c, int32 lmin, int32 lmax, int32 rmin, int32 rmax) {
        batch.Add(c, left_scale.centre + lmin * left_scale.scale,
                  left_scale.centre + lmax * left_scale.scale, first_color);
        if (stereo)
            batch.Add(c, right_scale.centre + rmin * right_scale.scale,
                      right_scale.centre + rmax * right_scale.scale, right_color);
    };

    const bool drawable = channels >= 1 && shown_px > 0;
    if (drawable && points >= 1 && peaks != nullptr) {
        // The peak picture holds 16-bit minimum/maximum pairs, channel after channel.
        const double q = double(float(points) / float(frame_count));
        const int64 first_point = int64(std::trunc(double(first_frame) * q));
        const double per_column = fpc * q;
        const int32 values_per_point = 2 * peak_channels(GetFrameFormat());
        const int64 region_p0 = int64(std::trunc(double(region_first) * q));
        const int64 region_p1 = std::min<int64>(
            int64(std::ceil(double(region_first + RegionFrames()) * q)) - 1, points - 1);
        peak_levels.Update(peaks, points, values_per_point, peak_version.load());
        for (int32 c = first_column; c <= last_column; ++c) {
            const int64 p0 = std::max<int64>(run_start(c - shown_x, per_column, first_point), region_p0);
            const int64 p1 = std::min<int64>(run_start(c + 1 - shown_x, per_column, first_point) - 1, region_p1);
            peak_levels.Prefetch(peaks, run_start(c + kPrefetchColumns - shown_x, per_column, first_point));
            int32 range[4] = {}; // left min, max, right min, max: each from 0
            peak_levels.Widen(peaks, p0, p1, range);
            add_column(c, range[0], range[1], range[2], range[3]);
        }
    } else if (drawable && points < 1 && data != nullptr && drawn_from_samples(GetFrameFormat())) {
        // Frames that the buffer really holds; a claim beyond it is never read.
        const int32 frame_bytes = bps * channels;
        const int64 held = std::min<int64>(region_first + RegionFrames(), samples_size / frame_bytes);
        for (int32 c = first_column; c <= last_column; ++c) {
            const int64 f0 = std::max<int64>(run_start(c - shown_x, fpc, first_frame), region_first);
            const int64 f1 = std::min<int64>(run_start(c + 1 - shown_x, fpc, first_frame) - 1, held - 1);
            int32 lmin = 0, lmax = 0, rmin = 0, rmax = 0;
            for (int64 f = f0; f <= f1; ++f) {
                int32 left, right = 0;
                if (bps == 2) {
                    int16 frame[2] = {};
                    std::memcpy(frame, data + f * frame_bytes, size_t(frame_bytes));
                    left = frame[0];
                    if (stereo)
                        right = frame[1];
                } else {
                    const int8* frame = data + f * frame_bytes;
                    left = frame[0];
                    if (stereo)
                        right = frame[1];
                }
                lmin = std::min(lmin, left);
                lmax = std::max(lmax, left);
                rmin = std::min(rmin, right);
                rmax = std::max(rmax, right);
            }
            add_column(c, lmin, lmax, rmin, rmax);
        }
    }

    batch.Finish();

    if (active) {
        view->SetHighColor(keyboard_navigation_color());
        view->StrokeRect(clip_rect);
    }
    char text[64];
    DrawText(view, file_name, x + 1, 1);
    std::snprintf(text, sizeof text, "%d Hz", int(rate));
    DrawText(view, text, x + 1, 11);
    std::snprintf(text, sizeof text, "%s, %s", FormatLabel().c_str(), ChannelsLabel().c_str());
    DrawText(view, text, x + 1, 21);
}

// A label is drawn only where it fits: inside the clip beside the waveform's first column and
// above the lane's bottom. Narrow clips keep their waveform in sight.
void Dolmet::DrawText(BView* view, const char* text, float left, float top)
{
    const float w = view->StringWidth(text);
    if (left + w + 1 > x + width_px - 1 || top + 9 > view->Bounds().bottom)
        return;
    view->SetHighColor(kLabelBoxColor);
    view->FillRect(BRect(left, top, left + w, top + 9));
    view->SetHighColor(kLabelTextColor);
    view->DrawString(text, BPoint(left + 1, top + 7));
}
