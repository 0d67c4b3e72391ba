/*
 * Builds the plugin list, either from the cache file or by scanning for LADSPA and LV2 plugins,
 * and hands it to readers as a shared constant vector. Both ways end in SetPlugins, which sorts
 * the new list and swaps it in, so a reader gets the old list or the new one, never a mixture.
 */
#include "plugins/plugincatalog.h"

#include "plugins/ladspascan.h"
#include "plugins/plugincache.h"
#include "plugins/lv2world.h"

#include <algorithm>
#include <tuple>

void sort_plugins(PluginList& plugins)
{
    std::sort(plugins.begin(), plugins.end(), [](const PluginInfo& a, const PluginInfo& b) {
        return std::tie(a.format, a.name, a.key) < std::tie(b.format, b.name, b.key);
    });
}

void PluginCatalog::Scan()
{
    PluginList plugins = scan_ladspa(ladspa_folders());
    PluginList lv2 = Lv2World::Get().Scan();
    plugins.insert(plugins.end(), std::make_move_iterator(lv2.begin()),
                   std::make_move_iterator(lv2.end()));
    SetPlugins(std::move(plugins));
}

void PluginCatalog::ScanInBackground(std::function<void()> listed)
{
    // An earlier scan is waited for first, as its thread still uses listed_.
    WaitForScan();
    listed_ = std::move(listed);
    scan_thread_ = spawn_thread(scan_thread_entry, "plugin scan", B_LOW_PRIORITY, this);
    if (scan_thread_ < 0) {
        Scan(); // no thread to be had: the window waits rather than going without plugins
        if (listed_)
            listed_();
        return;
    }
    // A spawned thread stays suspended until resumed, so listed_ and scan_thread_ are set before
    // it runs.
    resume_thread(scan_thread_);
}

int32 PluginCatalog::scan_thread_entry(void* data)
{
    auto* catalog = static_cast<PluginCatalog*>(data);
    catalog->ListFromCacheOrScan();
    if (catalog->listed_)
        catalog->listed_();
    return 0;
}

void PluginCatalog::ListFromCacheOrScan()
{
    // Taken before the scan: a folder that changes during it makes the next start scan again.
    const std::vector<FolderStamp> stamps = plugin_folder_stamps();
    std::vector<FolderStamp> cached_stamps;
    PluginList cached;
    // Stamps must match in path, time and order, so an added or removed bundle also leads to a
    // scan.
    if (read_plugin_cache(plugin_cache_path(false), &cached_stamps, &cached) &&
        cached_stamps == stamps) {
        SetPlugins(std::move(cached));
        return;
    }
    Scan();
    if (const std::string path = plugin_cache_path(true); !path.empty())
        write_plugin_cache(path, stamps, *Plugins());
}

void PluginCatalog::WaitForScan()
{
    if (scan_thread_ >= 0)
        wait_for_thread(scan_thread_, nullptr);
    scan_thread_ = -1;
}

void PluginCatalog::SetPlugins(PluginList plugins)
{
    // Sorting and allocating come before the lock, which covers just the pointer swap.
    sort_plugins(plugins);
    auto list = std::make_shared<const PluginList>(std::move(plugins));
    std::lock_guard guard(lock_);
    plugins_ = std::move(list);
}

std::shared_ptr<const PluginList> PluginCatalog::Plugins() const
{
    std::lock_guard guard(lock_);
    return plugins_;
}

std::optional<PluginInfo> PluginCatalog::Find(const std::string& key) const
{
    // Holding the pointer keeps this list alive during the search even if a scan replaces it; the
    // result is a copy.
    const std::shared_ptr<const PluginList> list = Plugins();
    for (const PluginInfo& info : *list) {
        if (info.key == key)
            return info;
    }
    return std::nullopt;
}
