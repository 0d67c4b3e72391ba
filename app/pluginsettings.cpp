/*
 * Turns a filter's control values into text settings and back, under a prefix built from the
 * plugin's key. Saving collects the values and writes them in one call. Loading finds each control
 * by its symbol, not its position, so a changed order of controls does no harm.
 */
#include "app/pluginsettings.h"

#include "platform/storage/SafeFile.h"
#include "platform/storage/SettingsFile.h"
#include "plugins/pluginfilter.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The key "a b" gives "plugin.a%20b.". A dot in the key is escaped too, so "a" and "a.b" become
// "plugin.a." and "plugin.a%2Eb.", and neither is a prefix of the other.
std::string settings_prefix(const PluginInfo& info)
{
    std::string prefix = "plugin.";
    for (const char ch : info.key) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) != 0 || std::string_view("-_:/#~").find(ch) != std::string_view::npos) {
            prefix += ch;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", unsigned(c));
            prefix += hex;
        }
    }
    return prefix + ".";
}

} // namespace

void load_plugin_settings(PluginFilter& filter)
{
    const std::string prefix = settings_prefix(filter.Info());
    for (const auto& [key, text] : read_user_settings(prefix)) {
        const int32_t control = filter.ControlNamed(key.substr(prefix.size()));
        char* end = nullptr;
        const float value = std::strtof(text.c_str(), &end);
        // The number must fill the whole text: "0.5x" and an empty text are both passed over.
        if (control >= 0 && end != text.c_str() && *end == '\0')
            filter.SetValue(size_t(control), value);
    }
}

bool save_plugin_settings(const PluginFilter& filter)
{
    const std::string prefix = settings_prefix(filter.Info());
    std::map<std::string, std::optional<std::string>> values;
    const std::vector<PluginControl>& controls = filter.Info().controls;
    for (size_t i = 0; i < controls.size(); i++) {
        if (controls[i].symbol.empty())
            continue;
        char text[32];
        // Nine significant digits are enough to read the same float back.
        std::snprintf(text, sizeof text, "%.9g", double(filter.Value(i)));
        values[prefix + controls[i].symbol] = text;
    }
    const status_t status = write_user_settings(values);
    if (status != B_OK)
        std::fprintf(stderr, "dolmets: the settings of %s cannot be kept: %s\n",
                     filter.Info().name.c_str(), safe_file_error(status));
    return status == B_OK;
}
