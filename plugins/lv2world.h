#pragma once
// The one lilv world of the program: the LV2 plugins of LV2_PATH (as lilv reads it), their
// descriptions and the host features they are instantiated with. lilv is not thread-safe, so
// every use of the world holds its lock; a plugin's run needs neither.

#include "plugins/plugininfo.h"

#include <lilv/lilv.h>

#include <mutex>
#include <string>
#include <vector>

class Lv2World {
public:
    static Lv2World& Get();

    // Every installed plugin whose audio ports fit and whose required features are offered.
    std::vector<PluginInfo> Scan();
    // A new instance of the listed plugin at the rate (not yet activated); null with *error
    // set when it is not installed as listed, or refuses.
    LilvInstance* Instantiate(const PluginInfo& info, double rate, std::string* error);

    // The largest block a plugin is run with (the buffer-size option given to plugins).
    static constexpr int32_t kMaxBlock = 1024;

private:
    Lv2World();
    void LoadLocked(); // the whole world, once
    bool Describe(const LilvPlugin* plugin, PluginInfo* info);

    std::mutex lock_;
    LilvWorld* world_ = nullptr;
    bool loaded_ = false;
};
