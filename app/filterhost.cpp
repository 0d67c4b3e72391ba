/*
 * Offers sound filters of two kinds through one lookup by image id: add-ons loaded from a
 * directory, and plugins made from a catalog when first chosen. Add-ons stand in a linked list in
 * load order; plugins sit in maps under ids from kFirstPluginId up, and NodeOf picks the store by
 * that bound. Both kinds keep their entry points and settings window in a filter_node, so preview
 * and cancelling work alike for them. config_lock covers the windows and plugin_lock the maps; the
 * add-on list is walked without a lock and must not change while other threads use it.
 */
#include "app/filterhost.h"

#include "app/codes.h"
#include "app/pluginsettings.h"
#include "app/pluginwindow.h"
#include "clip/dolmet.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/Window.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"
#include "plugins/plugincatalog.h"
#include "plugins/pluginfilter.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

// Shows and activates the settings window a messenger names, when it is still there.
bool bring_forward(const BMessenger& config_window)
{
    // LockTarget fails once the window is gone. While the lock is held the window cannot be
    // deleted, so the pointer from Target stays good until Unlock.
    if (!config_window.LockTarget())
        return false;
    BLooper* looper = nullptr;
    config_window.Target(&looper);
    auto* window = static_cast<BWindow*>(looper);
    if (window->IsHidden())
        window->Show();
    window->Activate();
    window->Unlock();
    return true;
}

constexpr char kEllipsis[] = "\xE2\x80\xA6"; // U+2026

// Copies name into out (filter_node::kNameSize bytes) with suffix after it. A name too long
// for both is cut at a character boundary so that the suffix always fits.
void make_filter_name(char* out, const char* name, const char* suffix)
{
    // With the three-byte ellipsis room is 256 - 1 - 3 = 252. If a two-byte character fills bytes
    // 251 and 252 of a longer name, name[252] is a continuation byte, so length drops to 251 and
    // the whole character goes; 251 + 3 bytes and the terminator still fit.
    const size_t room = filter_node::kNameSize - 1 - strlen(suffix);
    size_t length = strlen(name);
    if (length > room) {
        length = room;
        while (length > 0 && (uint8(name[length]) & 0xC0) == 0x80)
            length--; // name[length] continues a UTF-8 character: cut before that character
    }
    memcpy(out, name, length);
    strcpy(out + length, suffix);
}

template <typename T> T symbol(image_id image, const char* name)
{
    void* location = nullptr;
    if (get_image_symbol(image, name, B_SYMBOL_TYPE_TEXT, &location) != B_OK)
        return nullptr;
    return reinterpret_cast<T>(location);
}

// One submenu per category of the plugins of one format, sorted by category and name.
BMenu* plugin_menu(const char* title, const PluginList& list, PluginFormat format)
{
    std::vector<const PluginInfo*> plugins;
    for (const PluginInfo& info : list) {
        if (info.format == format)
            plugins.push_back(&info);
    }
    if (plugins.empty())
        return nullptr;
    std::stable_sort(plugins.begin(), plugins.end(), [](const PluginInfo* a, const PluginInfo* b) {
        return std::tie(a->category, a->name) < std::tie(b->category, b->name);
    });
    auto* menu = new BMenu(title, B_ITEMS_IN_COLUMN);
    BMenu* group = nullptr;
    const std::string* category = nullptr;
    for (const PluginInfo* info : plugins) {
        // A submenu starts wherever the category differs from the previous plugin's, which gives
        // one submenu per category only because the list was sorted first.
        if (group == nullptr || info->category != *category) {
            category = &info->category;
            group = new BMenu(info->category.c_str(), B_ITEMS_IN_COLUMN);
            menu->AddItem(group);
        }
        auto* message = new BMessage(MSG_FILTER_CHOSEN);
        message->AddString(kFieldPlugin, info->key.c_str());
        group->AddItem(new BMenuItem(info->name.c_str(), message));
    }
    return menu;
}

} // namespace

// A plugin's node is never linked into the add-on list, so walks from First and lookups by name do
// not meet it. The map holds it by pointer, so its address stays the same while other plugins are
// added.
struct FilterHost::PluginNode {
    filter_node node;
    std::unique_ptr<PluginFilter> filter;
};

// Defined here because constructing the maps can also require destroying them, which needs the
// complete PluginNode.
FilterHost::FilterHost() = default;

namespace {

// Asks the window to quit and waits until it has: it uses what the caller frees next.
void end_config_window(const BMessenger& window)
{
    BLooper* looper = nullptr;
    if (window.LockTarget()) {
        window.Target(&looper);
        looper->Quit();
    }
    while (window.IsValid())
        snooze(1000);
}

} // namespace

FilterHost::~FilterHost()
{
    RemoveFilters();
    std::lock_guard lock(plugin_lock);
    for (const auto& [id, plugin] : plugin_nodes) {
        BMessenger window;
        {
            std::lock_guard config(config_lock);
            window = plugin->node.config_window;
        }
        end_config_window(window);
    }
    plugin_nodes.clear();
}

status_t FilterHost::OpenPluginWindow(image_id image, BLooper* target)
{
    filter_node* node = NodeOf(image);
    PluginFilter* filter = Plugin(image);
    // An add-on's id does find a node but no PluginFilter, so it is answered with kNoSuchFilter
    // too. Both pointers outlive the lookups' locks, since plugin nodes are freed only in the
    // destructor.
    if (node == nullptr || filter == nullptr)
        return kNoSuchFilter;
    if (filter->Info().controls.empty())
        return kNoConfigWindow;
    // Held from the check to the store, so that two threads asking at once cannot both find no
    // window and open one each.
    std::lock_guard lock(config_lock);
    if (bring_forward(node->config_window))
        return B_OK;
    auto* window = new PluginWindow(image, filter, BMessenger(target));
    node->config_window = BMessenger(window);
    window->Show();
    return B_OK;
}

image_id FilterHost::PluginFilterId(const std::string& key)
{
    // Held through the making as well: two windows choosing the same plugin at once get one filter
    // and one id. A failure stores nothing, so a later call tries again.
    std::lock_guard lock(plugin_lock);
    if (const auto known = plugin_ids.find(key); known != plugin_ids.end())
        return known->second;
    const std::optional<PluginInfo> info =
        plugins != nullptr ? plugins->Find(key) : std::optional<PluginInfo>();
    if (!info)
        return -1;
    auto plugin = std::make_unique<PluginNode>();
    plugin->filter = PluginFilter::Make(*info);
    if (plugin->filter == nullptr)
        return -1;
    if (plugin_settings == PluginSettings::kKept)
        load_plugin_settings(*plugin->filter);
    // Ids count up with the map's size: the first plugin gets 0x40000000, the third 0x40000002.
    // They stay unique only as long as no node is erased before the host goes.
    const image_id id = kFirstPluginId + image_id(plugin_nodes.size());
    plugin->node.image = id;
    plugin->node.init_effect = plugin->filter->InitEntry();
    plugin->node.process_data = plugin->filter->ProcessEntry();
    make_filter_name(plugin->node.name, info->name.c_str(), "");
    plugin_nodes.emplace(id, std::move(plugin));
    plugin_ids.emplace(key, id);
    return id;
}

PluginFilter* FilterHost::Plugin(image_id image) const
{
    std::lock_guard lock(plugin_lock);
    const auto found = plugin_nodes.find(image);
    return found != plugin_nodes.end() ? found->second->filter.get() : nullptr;
}

bool FilterHost::TakeMisbehaved(image_id image) const
{
    PluginFilter* filter = Plugin(image);
    return filter != nullptr && filter->TakeMisbehaved();
}

void FilterHost::LoadFilters(const char* directory)
{
    // Add-ons are code: only from a folder named absolutely, never one relative to wherever
    // the program was started.
    if (directory == nullptr || directory[0] != '/')
        return;
    BDirectory dir(directory);
    if (dir.InitCheck() != B_OK)
        return;
    BEntry entry;
    while (dir.GetNextEntry(&entry, true) == B_OK) {
        BPath path;
        if (entry.InitCheck() != B_OK || entry.GetPath(&path) != B_OK || entry.Name() == nullptr)
            continue;
        const image_id image = load_add_on(path.Path());
        if (image < 0)
            continue;
        if (symbol<void*>(image, "ProcessData") == nullptr) {
            unload_add_on(image);
            continue;
        }
        char name[filter_node::kNameSize];
        const bool configurable = symbol<void*>(image, "OpenConfigWindow") != nullptr;
        // Names are compared in their finished form, with ellipsis and cut. An add-on "Echo"
        // without a window therefore does not clash with an "Echo" that has one and is listed as
        // "Echo…".
        make_filter_name(name, entry.Name(), configurable ? kEllipsis : "");
        if (FindFilterNode(name) != nullptr)
            unload_add_on(image); // the first filter of a name wins
        else
            AddFilterAddOn(name, image);
    }
}

// Appends to the list and takes over the image, which RemoveFilters unloads later. The name must
// already carry its ellipsis, and a duplicate is not looked for here: LoadFilters does that before
// calling.
filter_node* FilterHost::AddFilterAddOn(const char* name, image_id image)
{
    auto* node = new filter_node;
    node->image = image;
    node->open_config_window = symbol<filter_open_config_func>(image, "OpenConfigWindow");
    node->get_config = symbol<void*>(image, "GetConfig");
    node->set_config = symbol<void*>(image, "SetConfig");
    node->init_effect = symbol<filter_init_func>(image, "InitEffect");
    node->process_data = symbol<filter_process_func>(image, "ProcessData");
    make_filter_name(node->name, name, "");
    node->prev = last_filter;
    if (last_filter != nullptr)
        last_filter->next = node;
    else
        filters = node;
    last_filter = node;
    return node;
}

void FilterHost::RemoveFilters()
{
    while (filters != nullptr) {
        filter_node* node = filters;
        filters = node->next;
        BMessenger window;
        {
            // Only the copy is made under the lock; quitting the window happens outside it, so
            // that a thread in CancelFilter is not held up meanwhile.
            std::lock_guard lock(config_lock);
            window = node->config_window;
        }
        // The window runs the add-on's code: it must be gone before the image is unloaded.
        BLooper* looper = nullptr;
        if (window.LockTarget()) {
            window.Target(&looper);
            looper->Quit();
        }
        unload_add_on(node->image);
        delete node;
    }
    last_filter = nullptr;
}

BMenu* FilterHost::CreateFilterMenu() const
{
    auto* menu = new BMenu("Filters", B_ITEMS_IN_COLUMN);
    for (const filter_node* node = filters; node != nullptr; node = node->next) {
        if (!menu->AddItem(new BMenuItem(node->name, new BMessage(MSG_FILTER_CHOSEN))))
            break;
    }
    UpdatePluginMenus(menu);
    return menu;
}

void FilterHost::UpdatePluginMenus(BMenu* menu) const
{
    constexpr struct {
        const char* title;
        PluginFormat format;
    } kFormats[] = {{"LADSPA", PluginFormat::kLadspa}, {"LV2", PluginFormat::kLv2}};
    // The old submenus of both formats go before new ones are added, so LADSPA stays ahead of LV2
    // even if it was absent before. Without a catalog the removal still happens.
    for (const auto& format : kFormats) {
        // Counts down because removing an item shifts those after it. Only submenus are compared,
        // so an add-on item that happens to be called "LV2" stays.
        for (int32 i = menu->CountItems() - 1; i >= 0; i--) {
            BMenu* submenu = menu->SubmenuAt(i);
            if (submenu != nullptr && strcmp(submenu->Name(), format.title) == 0)
                delete menu->RemoveItem(i);
        }
    }
    if (plugins == nullptr)
        return;
    // Holding the shared pointer keeps the list alive while plugin_menu works with pointers into
    // it.
    const std::shared_ptr<const PluginList> list = plugins->Plugins();
    for (const auto& format : kFormats) {
        if (BMenu* submenu = plugin_menu(format.title, *list, format.format))
            menu->AddItem(submenu);
    }
}

const filter_node* FilterHost::FindFilterNode(const char* name) const { return NodeNamed(name); }

const filter_node* FilterHost::FindFilterNode(image_id image) const { return NodeOf(image); }

filter_node* FilterHost::NodeNamed(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (filter_node* node = filters; node != nullptr; node = node->next) {
        if (strcmp(node->name, name) == 0)
            return node;
    }
    return nullptr;
}

filter_node* FilterHost::NodeOf(image_id image) const
{
    if (image >= kFirstPluginId) {
        std::lock_guard lock(plugin_lock);
        const auto found = plugin_nodes.find(image);
        return found != plugin_nodes.end() ? &found->second->node : nullptr;
    }
    for (filter_node* node = filters; node != nullptr; node = node->next) {
        if (node->image == image)
            return node;
    }
    return nullptr;
}

int32 FilterHost::FindFilterId(const char* name, image_id* image) const
{
    const filter_node* node = FindFilterNode(name);
    if (node == nullptr)
        return -1;
    if (image != nullptr)
        *image = node->image;
    return 0;
}

status_t FilterHost::OpenFilterWindow(const char* name, BLooper* target, const Dolmet* clip)
{
    _SampleInfo info{};
    if (clip != nullptr) {
        info.rate = clip->rate;
        info.bps = int8(clip->bps);
        info.channels = int8(clip->channels);
    }
    filter_node* node = NodeNamed(name);
    if (node == nullptr)
        return kNoSuchFilter;
    if (node->open_config_window == nullptr)
        return kNoConfigWindow;

    std::lock_guard lock(config_lock);
    if (bring_forward(node->config_window))
        return B_OK;
    // info is a local, so its address is good only during this call. When the add-on returns null,
    // the empty messenger makes the next bring_forward fail and the window is asked for afresh.
    BWindow* window = node->open_config_window(node->image, target, &info);
    node->config_window = window != nullptr ? BMessenger(window) : BMessenger();
    return B_OK;
}

// Only drops the address and closes nothing; the next request to open then makes a new window.
// Works for add-on and plugin ids alike.
int32 FilterHost::CancelFilter(image_id image)
{
    filter_node* node = NodeOf(image);
    if (node == nullptr)
        return -1;
    std::lock_guard lock(config_lock);
    node->config_window = BMessenger();
    return 0;
}
