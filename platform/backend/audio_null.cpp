// The null driver: no device. Output buffers are filled in real time by a pacing thread and
// dropped; there are no input devices.

#include "platform/backend/audio_driver.h"
#include "platform/backend/audio_pacer.h"

#include <memory>
#include <new>
#include <vector>

namespace {

// Belongs to one open device: made by null_open_output, deleted by null_close_output.
struct NullOutput
{
    AudioPacer pacer;
    std::vector<float> buffer; // allocated at open, filled by the pacer's thread
};

void null_tick(void* cookie)
{
    auto& device = *static_cast<AudioOutputDevice*>(cookie);
    auto& state = *static_cast<NullOutput*>(device.state);
    // The tick's planned time, not the moment it ran, so a late wake-up does not shift the
    // buffer's time.
    device.buffer_time = state.pacer.TickTime();
    device.fill(device.cookie, state.buffer.data(), state.buffer.size() * sizeof(float));
}

status_t null_open_output(AudioOutputDevice& device, const AudioOutputSpec& wanted, const char*)
{
    auto* state = new (std::nothrow) NullOutput;
    if (state == nullptr)
        return B_NO_MEMORY;
    // One buffer serves every tick: 1024 frames of 2 channels make 2048 floats, so fill is asked
    // for 8192 bytes.
    state->buffer.assign(size_t(wanted.buffer_frames) * size_t(wanted.channels), 0.0f);
    device.spec = wanted;
    device.state = state;
    return B_OK;
}

status_t null_start_output(AudioOutputDevice& device)
{
    auto& state = *static_cast<NullOutput*>(device.state);
    // The pacer keeps the device's address, so the device must stay in place until it is stopped.
    return state.pacer.Start(device.spec.buffer_frames, device.spec.frame_rate, null_tick, &device);
}

// Called from outside the fill hook, this returns after the pacer's thread has been joined, so no
// fill is running then.
void null_stop_output(AudioOutputDevice& device)
{
    static_cast<NullOutput*>(device.state)->pacer.Stop();
}

void null_close_output(AudioOutputDevice& device)
{
    // Stop must come first: buffer is destroyed before pacer, and a tick still running would write
    // to freed memory.
    delete static_cast<NullOutput*>(device.state);
    device.state = nullptr;
}

int32 null_list_inputs(AudioInputInfo*, int32, const char*)
{
    return 0;
}

status_t null_open_input(AudioInputDevice&, int32, int32, const char*)
{
    return B_BAD_INDEX;
}

void null_select_source(AudioInputDevice&, int32) {}

void null_close_input(AudioInputDevice&) {}

} // namespace

const AudioDriver null_audio_driver = {
    "null",           null_open_output, null_start_output,  null_stop_output, null_close_output,
    null_list_inputs, null_open_input,  null_select_source, null_close_input,
};
