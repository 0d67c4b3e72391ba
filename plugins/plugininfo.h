#pragma once
// What the program knows of one installed LADSPA or LV2 plugin: enough to list it, to build its
// settings window and to run it, without loading it. Plain values, kept in the plugin list's
// cache file.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class PluginFormat { kLadspa, kLv2 };

// An input control port of the plugin.
struct PluginControl {
    uint32_t port = 0;
    std::string symbol; // what `name=value` settings call it
    std::string name;
    std::string unit;   // "dB", "Hz" …; empty when not known
    float minimum = 0, maximum = 1, default_value = 0;
    bool toggled = false, integer = false, logarithmic = false;
    std::vector<std::pair<float, std::string>> points; // named values, for a menu

    bool operator==(const PluginControl&) const = default;
};

struct PluginInfo {
    PluginFormat format = PluginFormat::kLadspa;
    std::string key;      // the LV2 plugin's URI, or the LADSPA plugin's label
    std::string name;
    std::string category; // the LV2 class, or the LADSPA maker
    std::string library;  // the LADSPA .so, or the LV2 bundle's URI
    uint32_t index = 0;   // the LADSPA descriptor's index in its library
    uint32_t channels = 1; // audio inputs = audio outputs: 1 or 2
    std::vector<uint32_t> audio_in, audio_out;
    std::vector<PluginControl> controls;
    // Ports the host connects but does not show: control outputs (the latency among them) and,
    // for LV2, optional ports of other kinds (connected to nothing).
    std::vector<uint32_t> control_out, unused_ports;
    int32_t latency_port = -1; // the control output that reports the latency, or -1

    bool operator==(const PluginInfo&) const = default;
};

// The symbol settings use for a LADSPA port: its name in lower case, every run of other
// characters than letters and digits made one '_' ("Delay (Seconds)" → "delay_seconds").
std::string port_symbol(const std::string& name);

// Whether the two describe the same ports (a listed plugin against the one installed now).
bool same_ports(const PluginInfo& a, const PluginInfo& b);
