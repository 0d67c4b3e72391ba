#pragma once
// The list of installed plugins that fit as filters: LADSPA ones first, then LV2 ones, each
// sorted by name. The list is replaced whole when a scan ends; readers keep the one they took.

#include "plugins/plugininfo.h"

#include "platform/kernel/OS.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using PluginList = std::vector<PluginInfo>;

class PluginCatalog {
public:
    PluginCatalog() = default;
    ~PluginCatalog() { WaitForScan(); }
    PluginCatalog(const PluginCatalog&) = delete;
    PluginCatalog& operator=(const PluginCatalog&) = delete;

    // Lists the installed plugins, on the calling thread.
    void Scan();
    // Lists them on a thread of its own, which calls listed once the list is in; the
    // program's first window need not wait for the plugins. The list comes from the cache
    // when no plugin folder has changed since it was written, else from a scan, which then
    // rewrites the cache.
    void ScanInBackground(std::function<void()> listed);
    void WaitForScan();
    // The list as it is now (empty before the first scan); never null.
    std::shared_ptr<const PluginList> Plugins() const;
    // The plugin whose LV2 URI or LADSPA label is key.
    std::optional<PluginInfo> Find(const std::string& key) const;

    void SetPlugins(PluginList plugins);

private:
    static int32 scan_thread_entry(void* data);
    void ListFromCacheOrScan();

    std::function<void()> listed_;
    thread_id scan_thread_ = -1;
    mutable std::mutex lock_;
    std::shared_ptr<const PluginList> plugins_ = std::make_shared<const PluginList>();
};

// LADSPA plugins before LV2 ones, each by name (then key, so that the order is total).
void sort_plugins(PluginList& plugins);
