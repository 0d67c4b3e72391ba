#pragma once
// The plugin list kept between runs in $XDG_CACHE_HOME/dolmets/plugins, with the modification
// times of the folders it was made from: while none of them changed, the next start takes the
// list from there instead of loading every plugin.

#include "plugins/plugininfo.h"

#include <cstdint>
#include <string>
#include <vector>

struct FolderStamp {
    std::string path;
    int64_t modified_ns = -1; // -1: the folder does not exist
    bool operator==(const FolderStamp&) const = default;
};

// The LADSPA folders, the LV2 folders (LV2_PATH, or the ones lilv looks in) and every LV2
// bundle in them, each with its modification time.
std::vector<FolderStamp> plugin_folder_stamps();

// The cache file's path; empty when there is no cache folder. With create, the folder is made.
std::string plugin_cache_path(bool create);

// The cache as text, and back; parsing fails (false) on anything it did not write.
std::string format_plugin_cache(const std::vector<FolderStamp>& stamps,
                                const std::vector<PluginInfo>& plugins);
bool parse_plugin_cache(const std::string& text, std::vector<FolderStamp>* stamps,
                        std::vector<PluginInfo>* plugins);

// False when the file is missing; a damaged one is also reported on standard error.
bool read_plugin_cache(const std::string& path, std::vector<FolderStamp>* stamps,
                       std::vector<PluginInfo>* plugins);
// Whole or not at all; false (reported on standard error) when it cannot be written.
bool write_plugin_cache(const std::string& path, const std::vector<FolderStamp>& stamps,
                        const std::vector<PluginInfo>& plugins);
