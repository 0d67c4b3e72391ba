/*
 * Lists the installed LV2 plugins through lilv and creates instances of them. Scan and Instantiate
 * both take lock_, load the world if that is still to be done, and put plugins through Describe,
 * which turns lilv's data into a PluginInfo or rejects the plugin. Instantiate describes the
 * plugin afresh and compares its ports with the listing before it creates anything. What plugins
 * are given from the host side, a URI map and a set of features, lives in static objects, because
 * instances may hold on to those addresses.
 */
#include "plugins/lv2world.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/port-props/port-props.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

// URIDs for every URI a plugin asks about; plugins may map from any thread.
class UridMap {
public:
    LV2_URID Map(const char* uri)
    {
        std::lock_guard guard(lock_);
        // Ids start at 1, as 0 is no valid URID: the first URI gets 1 and lies at uris_[0]. For a
        // known URI try_emplace changes nothing and the old id is returned, so an id never changes
        // its meaning.
        auto [it, added] = ids_.try_emplace(uri, LV2_URID(uris_.size() + 1));
        if (added)
            uris_.push_back(std::make_unique<std::string>(uri));
        return it->second;
    }
    const char* Unmap(LV2_URID id)
    {
        std::lock_guard guard(lock_);
        // The pointer is used after the lock is released. That works because strings are never
        // removed and each has its own allocation: when the vector grows, it moves the pointers
        // and not the characters.
        return id >= 1 && id <= uris_.size() ? uris_[id - 1]->c_str() : nullptr;
    }

private:
    std::mutex lock_;
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::unique_ptr<std::string>> uris_; // stable strings for Unmap
};

UridMap urid_map;

// There is one map for the whole process, so the handle is ignored and the feature data below can
// pass null for it.
LV2_URID map_uri(LV2_URID_Map_Handle, const char* uri) { return urid_map.Map(uri); }
const char* unmap_uri(LV2_URID_Unmap_Handle, LV2_URID id) { return urid_map.Unmap(id); }

LV2_URID_Map map_feature_data{nullptr, map_uri};
LV2_URID_Unmap unmap_feature_data{nullptr, unmap_uri};
// An option carries a pointer to its value and not the value, so both sizes need an address that
// lasts.
const int32_t kMinBlock = 1;
const int32_t kMaxBlockValue = Lv2World::kMaxBlock;

// The features every instance gets, with options describing the block sizes it is run with.
struct HostFeatures {
    // The features and the list point at members of this same object, so a copy would still point
    // into the original; use it in place.
    LV2_Options_Option options[3];
    LV2_Feature map{LV2_URID__map, &map_feature_data};
    LV2_Feature unmap{LV2_URID__unmap, &unmap_feature_data};
    LV2_Feature options_feature{LV2_OPTIONS__options, options};
    LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // The null entry ends the list, as LV2 expects.
    const LV2_Feature* list[5] = {&map, &unmap, &options_feature, &bounded, nullptr};

    HostFeatures()
    {
        // The type has to agree with the size and the value behind the pointer: an atom Int is a
        // 32-bit integer.
        const LV2_URID int_type = urid_map.Map("http://lv2plug.in/ns/ext/atom#Int");
        options[0] = {LV2_OPTIONS_INSTANCE, 0, urid_map.Map(LV2_BUF_SIZE__minBlockLength),
                      sizeof(int32_t), int_type, &kMinBlock};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, urid_map.Map(LV2_BUF_SIZE__maxBlockLength),
                      sizeof(int32_t), int_type, &kMaxBlockValue};
        // An option with key 0 and no value marks the end of the array.
        options[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    }
};

// Features a plugin may require: the ones given above and promises that need nothing of us.
constexpr const char* kSupportedFeatures[] = {
    LV2_URID__map,        LV2_URID__unmap,          LV2_OPTIONS__options,
    LV2_BUF_SIZE__boundedBlockLength, LV2_CORE__hardRTCapable, LV2_CORE__inPlaceBroken,
    LV2_CORE__isLive};

bool supported(const char* feature)
{
    return std::any_of(std::begin(kSupportedFeatures), std::end(kSupportedFeatures),
                       [&](const char* known) { return std::strcmp(known, feature) == 0; });
}

// A node made for the call, freed at the end of the scope.
struct Node {
    // Only for nodes the caller has to free. Nodes that lilv merely lends, such as a plugin's URI
    // or its class label, must not be put in here. It may hold null, when lilv had nothing to
    // return.
    LilvNode* node;
    explicit Node(LilvNode* made) : node(made) {}
    ~Node() { lilv_node_free(node); }
    // A copy would free the same node twice.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    operator const LilvNode*() const { return node; }
};

} // namespace

Lv2World& Lv2World::Get()
{
    static Lv2World world;
    return world;
}

Lv2World::Lv2World() { world_ = lilv_world_new(); }

// The caller holds lock_. Loading reads the data of all installed bundles, which is slow, so
// loaded_ keeps it to one time.
void Lv2World::LoadLocked()
{
    if (loaded_ || world_ == nullptr)
        return;
    lilv_world_load_all(world_);
    loaded_ = true;
}

std::vector<PluginInfo> Lv2World::Scan()
{
    std::lock_guard guard(lock_);
    LoadLocked();
    std::vector<PluginInfo> found;
    if (world_ == nullptr)
        return found;
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world_);
    LILV_FOREACH (plugins, i, plugins) {
        // A fresh info for each plugin, since Describe appends to its lists and may leave it half
        // filled when it answers false.
        PluginInfo info;
        if (Describe(lilv_plugins_get(plugins, i), &info))
            found.push_back(std::move(info));
    }
    return found;
}

// The caller holds lock_, as this works on the shared world. On false, info may be partly filled
// and is of no use.
bool Lv2World::Describe(const LilvPlugin* plugin, PluginInfo* info)
{
    // lilv marks a plugin as replaced when another one takes its place; leaving it out keeps the
    // old one off the list.
    if (lilv_plugin_is_replaced(plugin))
        return false;
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    bool offered = true;
    // A single required feature outside kSupportedFeatures rules the plugin out. The collection is
    // the caller's to free, so it is freed before the result is looked at.
    LILV_FOREACH (nodes, i, required) {
        offered = offered && supported(lilv_node_as_uri(lilv_nodes_get(required, i)));
    }
    lilv_nodes_free(required);
    if (!offered)
        return false;

    const Node audio(lilv_new_uri(world_, LV2_CORE__AudioPort));
    const Node control(lilv_new_uri(world_, LV2_CORE__ControlPort));
    const Node input(lilv_new_uri(world_, LV2_CORE__InputPort));
    const Node optional(lilv_new_uri(world_, LV2_CORE__connectionOptional));
    const Node toggled(lilv_new_uri(world_, LV2_CORE__toggled));
    const Node integer(lilv_new_uri(world_, LV2_CORE__integer));
    const Node enumeration(lilv_new_uri(world_, LV2_CORE__enumeration));
    const Node logarithmic(lilv_new_uri(world_, LV2_PORT_PROPS__logarithmic));
    const Node unit_of(lilv_new_uri(world_, LV2_UNITS__unit));
    const Node unit_symbol(lilv_new_uri(world_, LV2_UNITS__symbol));

    info->format = PluginFormat::kLv2;
    info->key = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
    info->library = lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin));
    {
        // The name is a node of our own to free, unlike the two URIs above, hence the scope. A
        // plugin without a usable name is shown by its URI.
        const Node name(lilv_plugin_get_name(plugin));
        info->name = name.node != nullptr ? lilv_node_as_string(name) : info->key;
    }
    const LilvPluginClass* plugin_class = lilv_plugin_get_class(plugin);
    const LilvNode* label = plugin_class != nullptr ? lilv_plugin_class_get_label(plugin_class)
                                                    : nullptr;
    info->category = label != nullptr ? lilv_node_as_string(label) : "Plugin";
    if (lilv_plugin_has_latency(plugin))
        info->latency_port = int32_t(lilv_plugin_get_latency_port_index(plugin));

    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    for (uint32_t index = 0; index < ports; index++) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        const bool is_input = lilv_port_is_a(plugin, port, input);
        if (lilv_port_is_a(plugin, port, audio)) {
            (is_input ? info->audio_in : info->audio_out).push_back(index);
        } else if (!lilv_port_is_a(plugin, port, control)) {
            // A port that is neither audio nor control may be left without a buffer only if the
            // plugin declares its connection optional. Such ports are noted in unused_ports; one
            // that must be connected rejects the whole plugin.
            if (!lilv_port_has_property(plugin, port, optional))
                return false; // MIDI, events, CV: not for a filter
            info->unused_ports.push_back(index);
        } else if (!is_input) {
            info->control_out.push_back(index);
        } else {
            PluginControl c;
            c.port = index;
            c.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            {
                const Node name(lilv_port_get_name(plugin, port));
                c.name = name.node != nullptr ? lilv_node_as_string(name) : c.symbol;
            }
            // lilv sets these to nodes we have to free, or leaves them null where the plugin
            // states nothing. A port that states only a maximum of 10 gets the range 0 to 10 and
            // the default 0.
            LilvNode *def = nullptr, *lo = nullptr, *hi = nullptr;
            lilv_port_get_range(plugin, port, &def, &lo, &hi);
            c.minimum = lo != nullptr ? lilv_node_as_float(lo) : 0;
            c.maximum = hi != nullptr ? lilv_node_as_float(hi) : 1;
            c.default_value = def != nullptr ? lilv_node_as_float(def) : c.minimum;
            lilv_node_free(def);
            lilv_node_free(lo);
            lilv_node_free(hi);
            c.toggled = lilv_port_has_property(plugin, port, toggled);
            c.integer = lilv_port_has_property(plugin, port, integer) ||
                        lilv_port_has_property(plugin, port, enumeration);
            // Needs the minimum read above: a logarithmic scale cannot start at or below 0, so
            // such a port is treated as linear.
            c.logarithmic = lilv_port_has_property(plugin, port, logarithmic) && c.minimum > 0;
            // Has to come before the clamp, which needs ordered bounds. A port with 5 for both
            // ends gets 5 to 6.
            if (!(c.maximum > c.minimum))
                c.maximum = c.minimum + 1;
            c.default_value = std::clamp(c.default_value, c.minimum, c.maximum);
            // Only the first unit is used, and only one named by a URI, whose symbol is then
            // looked up in the loaded data. A unit described in place, or one whose symbol is not
            // found, leaves c.unit unset.
            if (LilvNodes* units = lilv_port_get_value(plugin, port, unit_of)) {
                const LilvNode* unit = lilv_nodes_get_first(units);
                if (lilv_node_is_uri(unit)) {
                    const Node symbol(lilv_world_get(world_, unit, unit_symbol, nullptr));
                    if (symbol.node != nullptr)
                        c.unit = lilv_node_as_string(symbol);
                }
                lilv_nodes_free(units);
            }
            if (LilvScalePoints* points = lilv_port_get_scale_points(plugin, port)) {
                // Values and labels are read while the collection still exists, as the points and
                // their nodes go with it.
                LILV_FOREACH (scale_points, i, points) {
                    const LilvScalePoint* point = lilv_scale_points_get(points, i);
                    c.points.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(point)),
                                          lilv_node_as_string(lilv_scale_point_get_label(point)));
                }
                lilv_scale_points_free(points);
                std::sort(c.points.begin(), c.points.end());
            }
            info->controls.push_back(std::move(c));
        }
    }
    // Mono or stereo, with as many outputs as inputs: a compressor with two channels and a
    // side-chain input has 3 in and 2 out, and is left out.
    const size_t ins = info->audio_in.size();
    if (ins != info->audio_out.size() || (ins != 1 && ins != 2))
        return false;
    info->channels = uint32_t(ins);
    return true;
}

LilvInstance* Lv2World::Instantiate(const PluginInfo& info, double rate, std::string* error)
{
    // Made once, on the first call, and kept for good. The URI map has a lock of its own, so a
    // plugin can map URIs while it is being instantiated under lock_ without a deadlock.
    static HostFeatures features;
    std::lock_guard guard(lock_);
    LoadLocked();
    if (world_ == nullptr) {
        *error = "LV2 is not available";
        return nullptr;
    }
    const Node node(lilv_new_uri(world_, info.key.c_str()));
    const LilvPlugin* plugin =
        lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
    if (plugin == nullptr) {
        *error = "is not installed";
        return nullptr;
    }
    // info may come from an earlier listing, and its port indices are only good if the installed
    // plugin still has the same ports. Otherwise buffers could be connected to the wrong ones.
    PluginInfo installed;
    if (!Describe(plugin, &installed) || !same_ports(info, installed)) {
        *error = "has changed since it was listed";
        return nullptr;
    }
    // The rate is fixed for the life of the instance. The caller owns the result, has to connect
    // its ports and activate it before running it, and releases it with lilv_instance_free. On
    // success error is left untouched.
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features.list);
    if (instance == nullptr)
        *error = "could not be instantiated";
    return instance;
}
