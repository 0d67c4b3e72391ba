/*
 * Turns search paths into lists of absolute folders, and the LADSPA libraries in such folders into
 * PluginInfo records. scan_ladspa loads each library in turn and asks it for descriptors by index;
 * describe_ladspa sorts a descriptor's ports by kind and rejects layouts that do not fit, and
 * describe_control works out a usable range and default for each control input. A descriptor
 * belongs to its library, so it is used only while that library is loaded.
 */
#include "plugins/ladspascan.h"

#include "platform/kernel/OS.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"

#include <ladspa.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bounds given as fractions of the sample rate are resolved for this rate; the values stay
// absolute (Hz), so a setting means the same at any clip rate.
constexpr float kNominalRate = 48000;

// entry must begin with "~": with HOME=/home/me, "~/.ladspa" becomes /home/me/.ladspa. Without an
// absolute HOME the answer is empty, which plugin_folders drops.
std::string home_folder(const std::string& entry)
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return {};
    return std::string(home) + entry.substr(1);
}

float ladspa_default(LADSPA_PortRangeHintDescriptor hints, float lo, float hi)
{
    const bool log = LADSPA_IS_HINT_LOGARITHMIC(hints) && lo > 0 && hi > 0;
    // The weighted mean of the bounds, taken over their logarithms for a logarithmic port. For 20
    // to 20000 and a weight of 0.25 that is about 112, where the linear mean would be 5015. The
    // logarithm needs both bounds positive; otherwise the linear mean is used.
    auto between = [&](float weight_hi) {
        if (log)
            return std::exp(std::log(lo) * (1 - weight_hi) + std::log(hi) * weight_hi);
        return lo * (1 - weight_hi) + hi * weight_hi;
    };
    switch (hints & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM: return lo;
    case LADSPA_HINT_DEFAULT_LOW: return between(0.25f);
    case LADSPA_HINT_DEFAULT_MIDDLE: return between(0.5f);
    case LADSPA_HINT_DEFAULT_HIGH: return between(0.75f);
    case LADSPA_HINT_DEFAULT_MAXIMUM: return hi;
    case LADSPA_HINT_DEFAULT_0: return 0;
    case LADSPA_HINT_DEFAULT_1: return 1;
    case LADSPA_HINT_DEFAULT_100: return 100;
    case LADSPA_HINT_DEFAULT_440: return 440;
    // No default hint: the lower bound if there is one, else 0. describe_control adjusts this for
    // a port with only an upper bound.
    default: return LADSPA_IS_HINT_BOUNDED_BELOW(hints) ? lo : 0;
    }
}

PluginControl describe_control(const LADSPA_Descriptor& d, unsigned long port)
{
    const LADSPA_PortRangeHint& range = d.PortRangeHints[port];
    const LADSPA_PortRangeHintDescriptor hints = range.HintDescriptor;
    PluginControl control;
    control.port = uint32_t(port);
    control.name = d.PortNames[port] != nullptr ? d.PortNames[port] : "";
    control.symbol = port_symbol(control.name);
    control.toggled = LADSPA_IS_HINT_TOGGLED(hints);
    control.integer = LADSPA_IS_HINT_INTEGER(hints);
    control.logarithmic = LADSPA_IS_HINT_LOGARITHMIC(hints);
    // With this hint the bounds are multiples of the sample rate: an upper bound of 0.5 becomes
    // 24000.
    const float scale = LADSPA_IS_HINT_SAMPLE_RATE(hints) ? kNominalRate : 1;
    const bool below = LADSPA_IS_HINT_BOUNDED_BELOW(hints);
    const bool above = LADSPA_IS_HINT_BOUNDED_ABOVE(hints);
    float lo = below ? range.LowerBound * scale : 0;
    float hi = above ? range.UpperBound * scale : 1;
    // A toggled port is on or off, so bounds it may state are replaced by 0 and 1.
    if (control.toggled) {
        lo = 0;
        hi = 1;
    }
    float def = ladspa_default(hints, lo, hi);
    // With only an upper bound, 0 may lie outside the range: an upper bound of -6 makes the
    // default -6, and the range then reaches down to -66.
    if ((hints & LADSPA_HINT_DEFAULT_MASK) == LADSPA_HINT_DEFAULT_NONE && !below && above)
        def = std::min(0.0f, hi);
    // An open end gets a generous one: ten times the default's size beyond it.
    const float reach = 10 * std::max(1.0f, std::fabs(def));
    // With neither bound and a default of 0, reach is 10 and the range becomes -10 to 10.
    if (!below)
        lo = def - reach;
    // Measured from the larger of the two, so that hi ends above lo even when the default lies
    // below the lower bound: lo 100 and default 0 give 110.
    if (!above)
        hi = std::max(lo, def) + reach;
    // std::clamp below needs ordered bounds. Written as a negation, the test also catches a hi
    // that is not a number.
    if (!(hi > lo))
        hi = lo + 1;
    control.minimum = lo;
    control.maximum = hi;
    control.default_value = std::clamp(def, lo, hi);
    if (control.logarithmic && !(lo > 0))
        control.logarithmic = false; // a log scale needs a positive range
    return control;
}

} // namespace

std::vector<std::string> ladspa_folders()
{
    // A variable that is set replaces the standard folders altogether; they are not added to it.
    const char* path = std::getenv("LADSPA_PATH");
    return plugin_folders(path != nullptr ? path
                                          : "/usr/lib/ladspa:/usr/local/lib/ladspa:~/.ladspa");
}

std::vector<std::string> plugin_folders(const std::string& list)
{
    std::vector<std::string> folders;
    size_t begin = 0;
    // begin may equal the size, after a trailing colon; that last entry is empty and dropped. The
    // step past the final entry sets begin to size + 1, which ends the loop.
    while (begin <= list.size()) {
        size_t end = list.find(':', begin);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(begin, end - begin);
        begin = end + 1;
        if (entry == "~" || entry.starts_with("~/"))
            entry = home_folder(entry);
        // Relative entries go here, and so does "~name/x", since only the caller's own home is
        // expanded.
        if (entry.empty() || entry[0] != '/')
            continue;
        // Compared as text, so "/a" and "/a/" count as two folders. The first occurrence keeps its
        // place in the order.
        if (std::find(folders.begin(), folders.end(), entry) == folders.end())
            folders.push_back(entry);
    }
    return folders;
}

// Appends to info's port lists and may have filled part of it before answering false, so pass a
// fresh info and drop it on failure.
bool describe_ladspa(const LADSPA_Descriptor& d, PluginInfo* info)
{
    if (d.Label == nullptr || d.PortDescriptors == nullptr || d.PortNames == nullptr ||
        d.PortRangeHints == nullptr || d.instantiate == nullptr || d.connect_port == nullptr ||
        d.run == nullptr)
        return false;
    info->format = PluginFormat::kLadspa;
    info->key = d.Label;
    info->name = d.Name != nullptr ? d.Name : d.Label;
    info->category = d.Maker != nullptr && d.Maker[0] != '\0' ? d.Maker : "Unknown maker";
    for (unsigned long port = 0; port < d.PortCount; port++) {
        const LADSPA_PortDescriptor kind = d.PortDescriptors[port];
        const bool input = LADSPA_IS_PORT_INPUT(kind);
        if (LADSPA_IS_PORT_AUDIO(kind)) {
            (input ? info->audio_in : info->audio_out).push_back(uint32_t(port));
        } else if (input) {
            info->controls.push_back(describe_control(d, port));
        } else {
            // The descriptor has no latency flag, so an output control is recognised by the
            // conventional name. It is listed in control_out like the other control outputs.
            const char* name = d.PortNames[port] != nullptr ? d.PortNames[port] : "";
            if (std::strcmp(name, "latency") == 0 || std::strcmp(name, "_latency") == 0)
                info->latency_port = int32_t(port);
            info->control_out.push_back(uint32_t(port));
        }
    }
    const size_t ins = info->audio_in.size();
    if (ins != info->audio_out.size() || (ins != 1 && ins != 2))
        return false;
    info->channels = uint32_t(ins);
    return true;
}

std::vector<PluginInfo> scan_ladspa(const std::vector<std::string>& folders)
{
    std::vector<PluginInfo> found;
    for (const std::string& folder : folders) {
        BDirectory dir(folder.c_str());
        if (dir.InitCheck() != B_OK)
            continue;
        std::vector<std::string> files;
        BEntry entry;
        while (dir.GetNextEntry(&entry, true) == B_OK) {
            BPath path;
            if (entry.GetPath(&path) == B_OK && std::string(path.Leaf()).ends_with(".so"))
                files.push_back(path.Path());
        }
        // A directory is read in no particular order; sorting makes the result the same from scan
        // to scan.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) {
            const image_id image = load_add_on(file.c_str());
            void* symbol = nullptr;
            if (image < 0 || get_image_symbol(image, "ladspa_descriptor", B_SYMBOL_TYPE_TEXT,
                                              &symbol) != B_OK) {
                std::fprintf(stderr, "dolmets: skipping %s: not a loadable LADSPA plugin\n",
                             file.c_str());
                // A library that loaded but lacks the entry point still has to be released; a
                // failed load left nothing to release.
                if (image >= 0)
                    unload_add_on(image);
                continue;
            }
            const auto descriptor_of = reinterpret_cast<LADSPA_Descriptor_Function>(symbol);
            // The index counts the plugins that do not fit as well, so i stays the number the
            // library itself knows the plugin by. The first null ends the list.
            for (unsigned long i = 0;; i++) {
                const LADSPA_Descriptor* d = descriptor_of(i);
                if (d == nullptr)
                    break;
                PluginInfo info;
                if (!describe_ladspa(*d, &info))
                    continue;
                // File and index together are enough to find the plugin again after the library is
                // unloaded.
                info.library = file;
                info.index = uint32_t(i);
                found.push_back(std::move(info));
            }
            // Invalidates every descriptor and string the library handed out, so this has to come
            // after the last use of d.
            unload_add_on(image);
        }
    }
    return found;
}
