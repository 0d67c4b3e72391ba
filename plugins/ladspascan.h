#pragma once
// Finding the LADSPA plugins of the folders in LADSPA_PATH.

#include "plugins/plugininfo.h"

#include <string>
#include <vector>

// The folders to look in: LADSPA_PATH's absolute entries ("~/" meaning the home folder), or
// /usr/lib/ladspa, /usr/local/lib/ladspa and ~/.ladspa when it is not set.
std::vector<std::string> ladspa_folders();
// The folders of a colon-separated search path (LADSPA_PATH, LV2_PATH): "~" expanded to
// $HOME; only absolute folders (plugins are code), each once, in their order.
std::vector<std::string> plugin_folders(const std::string& list);

// Every plugin whose audio ports fit (1 in and 1 out, or 2 and 2) in the .so files of the
// folders, in folder order and, within a folder, by file name. A file that cannot be loaded, or
// has no plugins, is skipped with one line on standard error.
std::vector<PluginInfo> scan_ladspa(const std::vector<std::string>& folders);

// The plugin's description from a loaded LADSPA descriptor; false when its ports do not fit.
struct _LADSPA_Descriptor;
bool describe_ladspa(const _LADSPA_Descriptor& descriptor, PluginInfo* info);
