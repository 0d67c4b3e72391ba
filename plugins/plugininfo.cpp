/*
 * Derives lower-case symbols from port names and tells whether two plugin descriptions use the
 * same port numbers in the same order.
 */
#include "plugins/plugininfo.h"

#include <cctype>

// A stretch of other characters, non-ASCII bytes included, becomes one underscore between words
// and vanishes at the ends: "Cutoff (Hz)" gives cutoff_hz.
std::string port_symbol(const std::string& name)
{
    std::string symbol;
    bool gap = false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) != 0 && c < 0x80) {
            if (gap && !symbol.empty())
                symbol += '_';
            symbol += char(std::tolower(c));
            gap = false;
        } else {
            gap = true;
        }
    }
    return symbol;
}

bool same_ports(const PluginInfo& a, const PluginInfo& b)
{
    if (a.audio_in != b.audio_in || a.audio_out != b.audio_out || a.control_out != b.control_out ||
        a.unused_ports != b.unused_ports || a.controls.size() != b.controls.size())
        return false;
    for (size_t i = 0; i < a.controls.size(); i++) {
        if (a.controls[i].port != b.controls[i].port)
            return false;
    }
    return true;
}
