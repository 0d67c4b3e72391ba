#pragma once
// A live producer node for one audio input device of the input driver: a physical input with
// one raw-audio output of 16-bit samples, and a parameter web with one physical-input
// parameter per source of the device plus, where it has several, an input selector.
//
// The device is opened when the node starts and closed when it stops or its consumer
// disconnects (a connection is followed by a start). Its thread hands each
// recorded buffer to capture(), which copies it into a buffer of the node's group and sends
// it to the connected consumer without waiting; when no buffer is free, the data is dropped.

#include "platform/backend/audio_driver.h"
#include "platform/media/BufferProducer.h"
#include "platform/media/Controllable.h"
#include "platform/media/NodeService.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class BBufferGroup;

class AudioInputNode : public BBufferProducer, public BControllable
{
public:
    AudioInputNode(const AudioDriver* driver, const std::string& arg, int32 index,
                   const AudioInputInfo& info);
    ~AudioInputNode() override;

    BMediaAddOn* AddOn(int32* internal_id) const override;
    status_t HandleMessage(int32 code, const void* data, size_t size) override;
    status_t Run();
    // Ends the service thread and closes the device.
    void Quit();
    // The device's name as the driver listed it.
    const char* DeviceName() const { return info.name; }
    // Whether a consumer is connected (the node must stay while it is).
    bool IsConnected();

    // Parameter ids of the web.
    static constexpr int32 kSelectorParameter = 1;
    static constexpr int32 kFirstSourceParameter = 100;

protected:
    status_t FormatProposal(const media_source& output, media_format* format) override;
    status_t GetNextOutput(int32* cookie, media_output* out_output) override;
    status_t DisposeOutputCookie(int32 cookie) override { return B_OK; }
    status_t PrepareToConnect(const media_source& what, const media_destination& where,
                              media_format* format, media_source* out_source,
                              char* out_name) override;
    void Connect(status_t error, const media_source& source, const media_destination& destination,
                 const media_format& format, char* io_name) override;
    void Disconnect(const media_source& what, const media_destination& where) override;

    void Start(bigtime_t performance_time) override;
    void Stop(bigtime_t performance_time, bool immediate) override;

    status_t GetParameterValue(int32 id, bigtime_t* last_change, void* value,
                               size_t* io_size) override;
    void SetParameterValue(int32 id, bigtime_t when, const void* value, size_t size) override;

private:
    static void dispatch(void* node, int32 code, const void* data, size_t size);
    static void capture(void* cookie, const int16* data, size_t bytes);
    void CloseDevice();
    // A format request narrowed to the output's format; B_OK, or B_MEDIA_BAD_FORMAT with the
    // output's format written into it.
    status_t Narrow(media_format* format) const;

    const AudioDriver* const driver;
    const std::string arg;
    const int32 index;
    const AudioInputInfo info;
    media_format output_format;
    media_destination reserved; // between PrepareToConnect and Connect (service thread)
    AudioInputDevice device;    // open while running (service thread)
    bool device_open = false;
    int32 selected_source = 0; // service thread
    bigtime_t selector_changed = 0;

    // What the device's thread reads; changed by the service thread under send_lock. The
    // device's thread only tries the lock, and drops the buffer when it is taken.
    std::mutex send_lock;
    media_destination destination;
    std::unique_ptr<BBufferGroup> group;
    bool sending = false;
    bigtime_t start_time = 0;
    int64 frames_sent = 0;

    NodeService service;
};
