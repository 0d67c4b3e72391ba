/*
 * Runs one LADSPA or LV2 plugin over blocks of float samples. Make creates the instances, checks a
 * LADSPA plugin against the listed description, then connects ports and activates. From then on
 * the plugins work directly on the runner's vectors: the caller fills In and Controls, calls Run,
 * and reads Out and Latency. Since plugins keep raw pointers into those vectors, each must have
 * its final size before Connect and must not be resized afterwards.
 */
#include "plugins/pluginrunner.h"

#include "platform/kernel/OS.h"
#include "plugins/ladspascan.h"
#include "plugins/lv2world.h"

#include <ladspa.h>

#include <algorithm>
#include <cmath>
#include <cstring>

static_assert(PluginRunner::kBlock == Lv2World::kMaxBlock, "plugins are told the block size");

// One plugin instance of either format. A non-null lv2 selects the LV2 calls in each method;
// otherwise descriptor and handle are used, so they must be set before any method but the
// destructor is called.
struct PluginRunner::Instance {
    // LADSPA
    image_id image = -1;
    const LADSPA_Descriptor* descriptor = nullptr;
    LADSPA_Handle handle = nullptr;
    // LV2
    LilvInstance* lv2 = nullptr;

    void ConnectPort(uint32_t port, float* data)
    {
        if (lv2 != nullptr)
            lilv_instance_connect_port(lv2, port, data);
        else
            descriptor->connect_port(handle, port, data);
    }
    void Activate()
    {
        // LADSPA lets a plugin leave activate and deactivate null, hence the checks here and in
        // Deactivate; run and connect_port are mandatory.
        if (lv2 != nullptr)
            lilv_instance_activate(lv2);
        else if (descriptor->activate != nullptr)
            descriptor->activate(handle);
    }
    void Deactivate()
    {
        if (lv2 != nullptr)
            lilv_instance_deactivate(lv2);
        else if (descriptor->deactivate != nullptr)
            descriptor->deactivate(handle);
    }
    void Run(int32_t frames)
    {
        if (lv2 != nullptr)
            lilv_instance_run(lv2, uint32_t(frames));
        else
            descriptor->run(handle, (unsigned long)frames);
    }
    // Also cleans up an instance that Make gave up on: with handle still null, only a loaded image
    // is released. The image goes last because the descriptor and the plugin's code live in it.
    ~Instance()
    {
        if (lv2 != nullptr) {
            lilv_instance_deactivate(lv2);
            lilv_instance_free(lv2);
        } else if (handle != nullptr) {
            Deactivate();
            descriptor->cleanup(handle);
        }
        if (image >= 0)
            unload_add_on(image);
    }
};

PluginRunner::PluginRunner(const PluginInfo& info, int32_t channels)
    : info_(info), channels_(channels)
{
    // Connect hands out the address of each element, so this is the only place that sizes the
    // vector.
    controls_.resize(info_.controls.size());
    for (size_t i = 0; i < controls_.size(); i++)
        controls_[i] = info_.controls[i].default_value;
    for (int32_t c = 0; c < 2; c++) {
        in_[c].assign(size_t(kBlock), 0.0f);
        out_[c].assign(size_t(kBlock), 0.0f);
    }
    mono_out_.assign(size_t(kBlock), 0.0f);
}

// Defined here because destroying the instances needs the complete Instance type, which the header
// only declares.
PluginRunner::~PluginRunner() = default;

std::unique_ptr<PluginRunner> PluginRunner::Make(const PluginInfo& info, double rate,
                                                 int32_t channels, std::string* error)
{
    if ((channels != 1 && channels != 2) || (info.channels != 1 && info.channels != 2)) {
        *error = "does not fit the clip's channels";
        return nullptr;
    }
    std::unique_ptr<PluginRunner> runner(new PluginRunner(info, channels));
    // A mono plugin runs once per channel; a stereo one once, for a mono clip on both inputs.
    const int32_t count = info.channels == 1 ? channels : 1;
    // An early return destroys the instance being made and, through runner, those finished before
    // it.
    for (int32_t k = 0; k < count; k++) {
        auto instance = std::make_unique<Instance>();
        if (info.format == PluginFormat::kLv2) {
            instance->lv2 = Lv2World::Get().Instantiate(info, rate, error);
            if (instance->lv2 == nullptr)
                return nullptr;
        } else {
            // Each instance loads the library for itself, so its destructor can unload it
            // independently of a second instance.
            instance->image = load_add_on(info.library.c_str());
            void* symbol = nullptr;
            if (instance->image < 0 || get_image_symbol(instance->image, "ladspa_descriptor",
                                                        B_SYMBOL_TYPE_TEXT, &symbol) != B_OK) {
                *error = "cannot be loaded";
                return nullptr;
            }
            const auto descriptor_of = reinterpret_cast<LADSPA_Descriptor_Function>(symbol);
            instance->descriptor = descriptor_of(info.index);
            PluginInfo installed;
            // The port numbers used by Connect come from the stored list. If the library has been
            // replaced since, they could attach buffers to ports of another kind, so key and ports
            // are compared with what the descriptor says now.
            if (instance->descriptor == nullptr ||
                !describe_ladspa(*instance->descriptor, &installed) || info.key != installed.key ||
                !same_ports(info, installed)) {
                *error = "has changed since it was listed";
                return nullptr;
            }
            instance->handle = instance->descriptor->instantiate(instance->descriptor,
                                                                 (unsigned long)rate);
            if (instance->handle == nullptr) {
                *error = "could not be instantiated";
                return nullptr;
            }
        }
        runner->instances_.push_back(std::move(instance));
    }
    // One run of control_out.size() values per instance: with 3 control outputs and 2 instances
    // there are 6 floats, the second instance's starting at index 3.
    runner->outputs_.assign(info.control_out.size() * size_t(count), 0.0f);
    for (int32_t k = 0; k < count; k++) {
        runner->Connect(*runner->instances_[size_t(k)], k);
        runner->instances_[size_t(k)]->Activate();
    }
    return runner;
}

// Make passes the instance's index as first_channel. That works as a channel number because a
// second instance exists only for a mono plugin on a stereo clip.
void PluginRunner::Connect(Instance& instance, int32_t first_channel)
{
    for (size_t i = 0; i < info_.controls.size(); i++)
        instance.ConnectPort(info_.controls[i].port, &controls_[i]);
    float* outputs = outputs_.data() + size_t(first_channel) * info_.control_out.size();
    for (size_t i = 0; i < info_.control_out.size(); i++)
        instance.ConnectPort(info_.control_out[i], &outputs[i]);
    for (const uint32_t port : info_.unused_ports)
        instance.ConnectPort(port, nullptr);
    // For a stereo plugin on a mono clip, c = 1 reads in_[min(1, 0)], so in_[0] again, and writes
    // to mono_out_, as 1 is not below channels_. The second instance of a mono plugin uses in_[1]
    // and out_[1].
    for (size_t c = 0; c < info_.audio_in.size(); c++) {
        // A stereo plugin on a mono clip hears the clip on both inputs.
        const size_t channel = std::min(size_t(first_channel) + c, size_t(channels_ - 1));
        instance.ConnectPort(info_.audio_in[c], in_[channel].data());
        float* out = size_t(first_channel) + c < size_t(channels_) ? out_[first_channel + c].data()
                                                                   : mono_out_.data();
        instance.ConnectPort(info_.audio_out[c], out);
    }
}

bool PluginRunner::Run(int32_t frames)
{
    for (const auto& instance : instances_)
        instance->Run(frames);
    // Averaging folds both outputs into the one channel without raising the level: 0.4 and 0.8
    // give 0.6.
    if (info_.channels == 2 && channels_ == 1) {
        for (int32_t i = 0; i < frames; i++)
            out_[0][size_t(i)] = 0.5f * (out_[0][size_t(i)] + mono_out_[size_t(i)]);
    }
    bool finite = true;
    for (int32_t c = 0; c < channels_; c++) {
        const float* out = out_[c].data();
        for (int32_t i = 0; i < frames; i++)
            finite = finite && std::isfinite(out[i]);
    }
    // One bad sample silences the whole block on every channel, not just the channel it is in.
    if (!finite) {
        for (int32_t c = 0; c < channels_; c++)
            std::memset(out_[c].data(), 0, sizeof(float) * size_t(frames));
    }
    return finite;
}

// Relies on activate clearing a plugin's state. The instances and their port connections are kept.
void PluginRunner::Reset()
{
    for (const auto& instance : instances_) {
        instance->Deactivate();
        instance->Activate();
    }
}

int32_t PluginRunner::Latency() const
{
    if (info_.latency_port < 0)
        return 0;
    for (size_t i = 0; i < info_.control_out.size(); i++) {
        if (info_.control_out[i] == uint32_t(info_.latency_port)) {
            // Index i lies in the first instance's run of outputs_, so that instance speaks for
            // all. Negative and non-finite reports count as 0, and 63.6 becomes 64 frames.
            const float latency = outputs_[i];
            return std::isfinite(latency) && latency > 0 ? int32_t(std::lround(latency)) : 0;
        }
    }
    return 0;
}
