#pragma once
// One running plugin for one clip: its instances (a mono plugin runs once per channel of a
// stereo clip), the buffers its ports are connected to and the values of its controls.
// Made and reset off the real-time thread; Run neither allocates nor locks.

#include "plugins/plugininfo.h"

#include <memory>
#include <string>
#include <vector>

class PluginRunner {
public:
    static constexpr int32_t kBlock = 1024; // frames per Run at most

    // Instances of the plugin for `channels` (1 or 2) channels at the rate, activated; null
    // with *error set when the plugin cannot be loaded or instantiated.
    static std::unique_ptr<PluginRunner> Make(const PluginInfo& info, double rate,
                                              int32_t channels, std::string* error);
    ~PluginRunner();
    PluginRunner(const PluginRunner&) = delete;
    PluginRunner& operator=(const PluginRunner&) = delete;

    // The control inputs, one per info.controls entry; read at the next Run.
    float* Controls() { return controls_.data(); }
    // The clip's channels, deinterleaved: In(c) is filled by the caller, Out(c) by Run.
    float* In(int32_t channel) { return in_[size_t(channel)].data(); }
    const float* Out(int32_t channel) const { return out_[size_t(channel)].data(); }
    // Runs frames (<= kBlock) of In into Out. False, with Out silent, when the plugin produced
    // a value that is not a finite number.
    bool Run(int32_t frames);
    // Back to the state of a new instance (its delay lines empty).
    void Reset();
    // The frames the output lags the input, as the plugin reports it after a run; 0 when it
    // reports none.
    int32_t Latency() const;

private:
    struct Instance;
    PluginRunner(const PluginInfo& info, int32_t channels);
    void Connect(Instance& instance, int32_t first_channel);

    const PluginInfo info_;
    const int32_t channels_;
    std::vector<std::unique_ptr<Instance>> instances_;
    std::vector<float> controls_;
    std::vector<float> outputs_; // every instance's control outputs, in turn
    std::vector<float> in_[2], out_[2];
    std::vector<float> mono_out_; // a stereo plugin's second output, when the clip is mono
};
