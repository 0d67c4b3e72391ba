#pragma once
// A plugin as a filter: the pair of entry points the clips call (InitEffect, ProcessData) and
// the plugin's current settings.
//
// The clips know a filter only by its two entry points, so every PluginFilter takes one of a
// fixed number of entry-point pairs, each of which finds its filter by its own number. A run
// (a preview or an application of one clip) is known by its record, as with the add-ons: the
// entry points find the run's instances by the record's address.
//
// Settings are atomics: the settings window changes them at any time and every ProcessData
// takes them at its start, so a change is heard from the next buffer on.

#include "clip/sampleinfo.h"
#include "plugins/plugininfo.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PluginFilter {
public:
    // The filter, or null when every entry-point pair is taken.
    static std::unique_ptr<PluginFilter> Make(const PluginInfo& info);
    ~PluginFilter();
    PluginFilter(const PluginFilter&) = delete;
    PluginFilter& operator=(const PluginFilter&) = delete;

    const PluginInfo& Info() const { return info_; }
    filter_init_func InitEntry() const;
    filter_process_func ProcessEntry() const;

    float Value(size_t control) const { return values_[control].load(); }
    // Clamped to the control's range (and whole for an integer or a toggle).
    void SetValue(size_t control, float value);
    // The control whose symbol (or, ignoring case, name) is `name`; -1 when there is none.
    int32_t ControlNamed(const std::string& name) const;
    // Whether a buffer came out as no numbers since the last call (the buffer was silenced).
    bool TakeMisbehaved() { return misbehaved_.exchange(false); }

    // The entry points' work.
    long InitRun(_SampleInfo* info);
    long ProcessRun(void* data, unsigned long size, _SampleInfo* info);

private:
    struct Run;
    PluginFilter(const PluginInfo& info, int32_t slot);
    Run* Find(const _SampleInfo* key) const;

    const PluginInfo info_;
    const int32_t slot_;
    std::unique_ptr<std::atomic<float>[]> values_;
    std::atomic<bool> misbehaved_{false};
    std::atomic<Run*> runs_{nullptr}; // pushed at the front, freed with the filter
    std::mutex init_lock_;            // one InitRun at a time; ProcessRun never takes it
};
