#pragma once
// The filter add-on host: loads the add-ons of the "SoundFilters" directories, keeps them in
// load order, builds the "Filters" menu from them and answers the document windows' lookups.
//
// The list is built on the application thread before any window exists and only read after
// that; a node's configuration window is the one piece of state that document windows change,
// from their own threads, under the host's lock.

#include "clip/sampleinfo.h"
#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class BLooper;
class BMenu;
class BWindow;
class Dolmet;
class PluginCatalog;
class PluginFilter;

// The add-on's "OpenConfigWindow"; "GetConfig" and "SetConfig" are kept untyped, never called.
using filter_open_config_func = BWindow* (*)(image_id image, BLooper* target, _SampleInfo* info);

struct filter_node {
    static constexpr size_t kNameSize = 256;

    filter_node* next = nullptr;
    filter_node* prev = nullptr;
    image_id image = -1; // also the filter's "id" in messages
    // The open configuration window as a safe address: a window that went away without its
    // cancel message having arrived yet is seen as gone, never touched.
    BMessenger config_window;
    filter_open_config_func open_config_window = nullptr;
    void* get_config = nullptr;
    void* set_config = nullptr;
    filter_init_func init_effect = nullptr;
    filter_process_func process_data = nullptr;
    char name[kNameSize] = {}; // the file name, with "…" when there is a configuration window
};

class FilterHost {
public:
    // OpenFilterWindow's answers besides B_OK.
    static constexpr status_t kNoSuchFilter = status_t(0x80010000);
    static constexpr status_t kNoConfigWindow = status_t(0x80010001);

    FilterHost();
    ~FilterHost();
    FilterHost(const FilterHost&) = delete;
    FilterHost& operator=(const FilterHost&) = delete;

    // Loads every add-on in the directory that has "ProcessData" and whose name is not taken
    // yet; a missing directory, files that are no add-ons and such add-ons are skipped. A
    // directory that is not an absolute path is refused.
    void LoadFilters(const char* directory);
    filter_node* AddFilterAddOn(const char* name, image_id image);
    // Closes the known configuration windows and unloads every add-on.
    void RemoveFilters();

    // Whether a plugin starts with the settings the user's settings file keeps for it.
    enum class PluginSettings { kDefaults, kKept };
    // The installed plugins are offered from this list (null: none); it outlives the host.
    void SetPlugins(const PluginCatalog* catalog, PluginSettings settings = PluginSettings::kDefaults)
    {
        plugins = catalog;
        plugin_settings = settings;
    }
    // The filter id of the plugin with that key (LV2 URI or LADSPA label), made at its first
    // use; -1 when no plugin has that key or too many are in use.
    image_id PluginFilterId(const std::string& key);
    // The plugin behind a filter id; null for add-ons and unknown ids.
    PluginFilter* Plugin(image_id image) const;
    // Opens the plugin's settings window (showing it again when it is open), sending to
    // target; kNoSuchFilter for an unknown id, kNoConfigWindow for a plugin without controls.
    status_t OpenPluginWindow(image_id image, BLooper* target);
    // Whether the plugin filter put out buffers of no numbers (silenced) since last asked.
    bool TakeMisbehaved(image_id image) const;

    // A new "Filters" menu, one item per add-on with MSG_FILTER_CHOSEN, then the submenus
    // "LADSPA" and "LV2" (by category, then name), whose items name their plugin in the field
    // "plugin"; the caller owns it.
    BMenu* CreateFilterMenu() const;
    // Replaces the plugin submenus of a menu made by CreateFilterMenu with ones of the
    // plugin list as it is now.
    void UpdatePluginMenus(BMenu* menu) const;

    const filter_node* FindFilterNode(const char* name) const;
    const filter_node* FindFilterNode(image_id image) const;
    // 0 with *image set, or -1 (and *image untouched) when no filter has that name.
    int32 FindFilterId(const char* name, image_id* image) const;
    // Opens the filter's configuration window (showing it again when it is open), for the
    // clip's format, sending to target. B_OK, kNoSuchFilter or kNoConfigWindow.
    status_t OpenFilterWindow(const char* name, BLooper* target, const Dolmet* clip);
    // Forgets the filter's configuration window; 0, or -1 for an unknown id.
    int32 CancelFilter(image_id image);
    // Gives the filter's entry points to every clip of track (anything with SetFilter(init,
    // process), e.g. a track view); track's answer, or -1 for an unknown id.
    template <typename Track> int32 InitPreviewFilter(image_id image, Track* track) const
    {
        const filter_node* node = FindFilterNode(image);
        if (node == nullptr || track == nullptr)
            return -1;
        return track->SetFilter(node->init_effect, node->process_data);
    }

    const filter_node* First() const { return filters; }

private:
    filter_node* NodeNamed(const char* name) const;
    filter_node* NodeOf(image_id image) const;

    struct PluginNode;

    filter_node* filters = nullptr;
    filter_node* last_filter = nullptr;
    mutable std::mutex config_lock; // guards every node's config_window

    // Plugin filters, made on the windows' threads when first chosen and kept until the host
    // goes; their ids follow kFirstPluginId, apart from every add-on's.
    static constexpr image_id kFirstPluginId = 0x40000000;
    const PluginCatalog* plugins = nullptr;
    PluginSettings plugin_settings = PluginSettings::kDefaults;
    mutable std::mutex plugin_lock; // guards the two maps
    std::map<std::string, image_id> plugin_ids;
    std::map<image_id, std::unique_ptr<PluginNode>> plugin_nodes;
};
