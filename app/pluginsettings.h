#pragma once
// A plugin's last settings in the user's settings file, one `plugin.KEY.SYMBOL value` line per
// control (KEY the plugin's URI or label, its unusual characters written as %XX).

class PluginFilter;

// Sets the filter's controls to the values kept for it; values out of range are clamped,
// ones that are no numbers and unknown symbols are passed over.
void load_plugin_settings(PluginFilter& filter);
// Keeps the filter's current values; false (said on standard error) when they cannot be kept.
bool save_plugin_settings(const PluginFilter& filter);
