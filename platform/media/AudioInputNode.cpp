/*
 * Publishes one recording device as a media producer node. Control messages reach the service
 * thread through dispatch and HandleMessage, whose hooks negotiate the single output, record who
 * is connected and open or close the device. Sound takes another path: the driver calls capture,
 * which copies each block into a buffer of the group and sends it to the destination. The two
 * paths meet in the fields guarded by send_lock. Sound flows only once Connect has supplied a
 * destination and a group and Start has opened the device.
 */
#include "platform/media/AudioInputNode.h"

#include "platform/media/Buffer.h"
#include "platform/media/BufferGroup.h"
#include "platform/media/ParameterWeb.h"
#include "platform/media/TimeSource.h"

#include <cstdio>
#include <cstring>

namespace {

// The consumer can hold this many buffers at once; while all eight are lent out, capture drops
// what the device delivers.
constexpr int32 kBufferCount = 8;

} // namespace

// BMediaNode is a virtual base, so the name given here is the one that counts; the names that the
// producer and controllable constructors pass to it are ignored.
AudioInputNode::AudioInputNode(const AudioDriver* input_driver, const std::string& driver_arg,
                               int32 device_index, const AudioInputInfo& device_info)
    : BMediaNode(device_info.name), BBufferProducer(B_MEDIA_RAW_AUDIO), BControllable(),
      driver(input_driver), arg(driver_arg), index(device_index), info(device_info)
{
    AddNodeKind(B_PHYSICAL_INPUT);
    output_format.type = B_MEDIA_RAW_AUDIO;
    // The one format this output offers: Narrow measures every request against it, and the frame
    // count in capture relies on its 16-bit samples.
    output_format.u.raw_audio = {float(info.spec.frame_rate), uint32(info.spec.channels),
                                 B_AUDIO_SHORT, B_MEDIA_HOST_ENDIAN,
                                 size_t(info.spec.buffer_bytes)};

    auto* web = new BParameterWeb;
    // Source i gets parameter id 100 + i, so the third source is 102. The selector's items below
    // use the bare index instead, so its value for that source is 2.
    for (int32 i = 0; i < info.source_count; ++i)
        web->MakeNullParameter(kFirstSourceParameter + i, B_MEDIA_RAW_AUDIO, info.source_names[i],
                               B_WEB_PHYSICAL_INPUT);
    // With a single source there is nothing to choose; GetParameterValue refuses the selector id
    // under the same condition.
    if (info.source_count > 1) {
        BParameter* selector =
            web->MakeDiscreteParameter(kSelectorParameter, B_MEDIA_RAW_AUDIO, "Input", B_INPUT_MUX);
        for (int32 i = 0; i < info.source_count; ++i)
            selector->AddItem(i, info.source_names[i]);
    }
    // The base class owns the web from here on and deletes it with the node.
    SetParameterWeb(web);
}

AudioInputNode::~AudioInputNode()
{
    Quit();
}

BMediaAddOn* AudioInputNode::AddOn(int32* internal_id) const
{
    if (internal_id != nullptr)
        *internal_id = 0;
    return nullptr;
}

status_t AudioInputNode::Run()
{
    char name[B_OS_NAME_LENGTH];
    // Cutting the name to 20 characters leaves room for the suffix: at most 29 bytes with the
    // terminator.
    std::snprintf(name, sizeof name, "%.20s Service", Name());
    return service.Start(ControlPort(), name, B_URGENT_DISPLAY_PRIORITY, dispatch, this);
}

void AudioInputNode::Quit()
{
    // The service thread goes first: Start runs on it, so a late message could otherwise open the
    // device again after it was closed.
    service.Quit();
    CloseDevice();
}

status_t AudioInputNode::HandleMessage(int32 code, const void* data, size_t size)
{
    // A decoder returns B_ERROR for a code that is not its own, which passes the message on to the
    // next base. If none takes it, dispatch hands it to HandleBadMessage.
    if (BBufferProducer::HandleMessage(code, data, size) == B_OK ||
        BControllable::HandleMessage(code, data, size) == B_OK ||
        BMediaNode::HandleMessage(code, data, size) == B_OK)
        return B_OK;
    return B_ERROR;
}

void AudioInputNode::dispatch(void* node, int32 code, const void* data, size_t size)
{
    // Must name the same type as the pointer that Run passed: with several bases, a base pointer
    // may have another address than the node.
    auto* self = static_cast<AudioInputNode*>(node);
    if (self->HandleMessage(code, data, size) != B_OK)
        self->HandleBadMessage(code, data, size);
}

status_t AudioInputNode::Narrow(media_format* format) const
{
    // An open type counts as raw audio, so a caller with no preference passes the check below.
    if (format->type <= B_MEDIA_UNKNOWN_TYPE)
        format->type = B_MEDIA_RAW_AUDIO;
    // Even a refused caller gets the output's format, because the reply to a proposal carries the
    // format next to the error status.
    if (!format_is_compatible(*format, output_format)) {
        *format = output_format;
        return B_MEDIA_BAD_FORMAT;
    }
    *format = output_format;
    return B_OK;
}

status_t AudioInputNode::FormatProposal(const media_source& output, media_format* format)
{
    if (!(output == media_source{ControlPort(), 0}))
        return B_MEDIA_BAD_SOURCE;
    return Narrow(format);
}

status_t AudioInputNode::GetNextOutput(int32* cookie, media_output* out_output)
{
    // There is one output: cookie 0 yields it and becomes 1, and the next call ends the walk here.
    if (*cookie != 0)
        return B_BAD_INDEX;
    media_output output;
    output.node = Node();
    output.source = {ControlPort(), 0};
    {
        std::lock_guard guard(send_lock);
        output.destination = destination;
    }
    output.format = output_format;
    std::snprintf(output.name, sizeof output.name, "%.40s output", Name());
    *out_output = output;
    *cookie = 1;
    return B_OK;
}

status_t AudioInputNode::PrepareToConnect(const media_source& what, const media_destination& where,
                                          media_format* format, media_source* out_source,
                                          char* out_name)
{
    if (!(what == media_source{ControlPort(), 0}))
        return B_MEDIA_BAD_SOURCE;
    {
        // The output is taken in two stages: destination marks a completed connection, reserved
        // one that is still being prepared. Either blocks a newcomer.
        std::lock_guard guard(send_lock);
        if (!(destination == media_destination::null))
            return B_MEDIA_ALREADY_CONNECTED;
    }
    if (!(reserved == media_destination::null))
        return B_MEDIA_ALREADY_CONNECTED;
    if (const status_t status = Narrow(format); status != B_OK)
        return status;
    // Set only after the format was accepted, so a refused request leaves the output available to
    // others.
    reserved = where;
    *out_source = what;
    std::snprintf(out_name, B_MEDIA_NAME_LENGTH, "%.40s output", Name());
    return B_OK;
}

void AudioInputNode::Connect(status_t error, const media_source& source,
                             const media_destination& where, const media_format& format, char*)
{
    // Cleared before the error is looked at, so an abandoned connection frees the output as well.
    reserved = media_destination::null;
    if (error != B_OK)
        return;
    // Allocated before the lock is taken, because capture drops its data whenever it finds the
    // lock held.
    auto fresh = std::make_unique<BBufferGroup>(size_t(info.spec.buffer_bytes), kBufferCount);
    std::unique_ptr<BBufferGroup> old;
    {
        std::lock_guard guard(send_lock);
        destination = where;
        old = std::move(group);
        group = std::move(fresh);
    }
    // Outside the lock: the old group waits for buffers its last consumer still holds.
}

void AudioInputNode::Disconnect(const media_source& what, const media_destination& where)
{
    {
        std::lock_guard guard(send_lock);
        // A request that does not match the current connection is ignored and leaves that
        // connection running.
        if (!(what == media_source{ControlPort(), 0}) || !(where == destination))
            return;
        destination = media_destination::null;
        sending = false;
    }
    // Nobody listens any more: the device stops recording until the node starts again.
    CloseDevice();
}

void AudioInputNode::Start(bigtime_t performance_time)
{
    // A repeated Start keeps an open device running and only restarts the clock and the frame
    // count below.
    if (!device_open) {
        device = AudioInputDevice{};
        device.capture = capture;
        device.cookie = this;
        std::snprintf(device.name, sizeof device.name, "%s", info.name);
        // Passing selected_source applies a choice that was made while the device was closed.
        device_open = driver->open_input(device, index, selected_source, arg.c_str()) == B_OK;
        if (!device_open)
            std::fprintf(stderr, "dolmets: the audio input \"%s\" cannot be opened\n", Name());
    }
    std::lock_guard guard(send_lock);
    // Changed together under the lock, so capture cannot pair a new start time with an old frame
    // count. If the device failed to open, sending stays false.
    start_time = performance_time;
    frames_sent = 0;
    sending = device_open;
}

// Ends recording at once, whatever time or mode was asked for.
void AudioInputNode::Stop(bigtime_t, bool)
{
    {
        std::lock_guard guard(send_lock);
        sending = false;
    }
    CloseDevice();
}

void AudioInputNode::CloseDevice()
{
    // Makes repeated calls harmless: Stop, Disconnect and Quit may follow one another.
    if (!device_open)
        return;
    driver->close_input(device);
    device_open = false;
}

status_t AudioInputNode::GetParameterValue(int32 id, bigtime_t* last_change, void* value,
                                           size_t* io_size)
{
    if (id != kSelectorParameter || info.source_count < 2)
        return B_BAD_VALUE;
    if (*io_size < sizeof(int32))
        return B_NO_MEMORY;
    std::memcpy(value, &selected_source, sizeof(int32));
    *io_size = sizeof(int32);
    *last_change = selector_changed;
    return B_OK;
}

void AudioInputNode::SetParameterValue(int32 id, bigtime_t when, const void* value, size_t size)
{
    if (id != kSelectorParameter || size != sizeof(int32))
        return;
    int32 source;
    std::memcpy(&source, value, sizeof source);
    // Valid values are the selector's item indexes, 0 to source_count - 1; others leave the
    // selection unchanged.
    if (source < 0 || source >= info.source_count)
        return;
    selected_source = source;
    selector_changed = when;
    // An open device switches at once; a closed one gets the choice at the next Start.
    if (device_open)
        driver->select_source(device, source);
}

void AudioInputNode::capture(void* cookie, const int16* data, size_t bytes)
{
    auto* self = static_cast<AudioInputNode*>(cookie);
    // The lock is kept until the buffer is sent, so Connect cannot replace the group, nor
    // Disconnect clear the destination, halfway through.
    std::unique_lock guard(self->send_lock, std::try_to_lock);
    if (!guard.owns_lock() || !self->sending || self->group == nullptr ||
        self->destination == media_destination::null)
        return;
    // Null also comes back when bytes exceeds the size the group was made with,
    // info.spec.buffer_bytes.
    BBuffer* buffer = self->group->RequestBuffer(bytes, 0);
    if (buffer == nullptr)
        return; // the consumer is behind: this buffer is lost, as on an overrun
    std::memcpy(buffer->Data(), data, bytes);
    buffer->SetSizeUsed(bytes);
    media_header* header = buffer->Header();
    header->type = B_MEDIA_RAW_AUDIO;
    // The driver's time of the buffer's first frame where it tells one (the node runs on the
    // system clock, whose performance time is real time); else the frames counted since the
    // start.
    header->start_time =
        self->device.buffer_time != 0
            ? self->device.buffer_time
            : self->start_time + self->frames_sent * 1000000 / int64(self->info.spec.frame_rate);
    header->time_source = self->TimeSource()->ID();
    // Added after the header is filled, so the header gets the time of this buffer's first frame.
    // For example, 4096 bytes of stereo are 1024 frames; at 48000 Hz the next buffer is then
    // stamped 21333 µs after the start. Dividing the running total keeps rounding errors from
    // adding up.
    self->frames_sent += int64(bytes / (size_t(self->info.spec.channels) * sizeof(int16)));
    // A buffer that was not sent still belongs to this node; without the recycle, eight failures
    // would use up the group.
    if (self->SendBuffer(buffer, self->destination) != B_OK)
        buffer->Recycle();
}

bool AudioInputNode::IsConnected()
{
    std::lock_guard guard(send_lock);
    return destination != media_destination::null;
}
