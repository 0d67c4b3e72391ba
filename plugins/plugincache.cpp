/*
 * Turns the plugin list and the folders' time stamps into tab-separated lines of text and back,
 * and keeps that text in a file under the user's cache folder. Reading goes from the file through
 * the parser to a check of port counts; writing formats everything in memory first. Stamps are
 * only gathered here: the caller compares stored and fresh ones to decide whether the list still
 * holds. Writer and parser must change together, since a line the parser does not know makes it
 * refuse the whole text.
 */
#include "plugins/plugincache.h"

#include "platform/storage/Directory.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"
#include "plugins/ladspascan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The first line must equal this exactly, so changing it makes lists already on disk be refused
// and made anew.
constexpr char kMagic[] = "dolmets-plugins 1";

// A missing folder, a plain file and an unreadable time all give -1, so a folder that turns up
// later changes its stamp. The count starts at the file clock's own epoch: fit for comparing, not
// for showing as a date.
int64_t modified_ns(const std::string& path)
{
    std::error_code error;
    if (!fs::is_directory(path, error))
        return -1;
    const auto time = fs::last_write_time(path, error);
    if (error)
        return -1;
    return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch())
                       .count());
}

std::vector<std::string> lv2_folders()
{
    // LV2_PATH, when set, replaces the built-in folders instead of adding to them.
    if (const char* path = std::getenv("LV2_PATH"))
        return plugin_folders(path);
    std::vector<std::string> folders = plugin_folders("~/.lv2:/usr/lib/lv2:/usr/local/lib/lv2");
    // Where multiarch systems keep them (lilv looks there too).
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib", error)) {
        const std::string name = entry.path().filename().string();
        // For example, /usr/lib/x86_64-linux-gnu is taken when it holds a folder named lv2.
        if (name.find("-linux-") != std::string::npos && fs::is_directory(entry.path() / "lv2", error))
            folders.push_back((entry.path() / "lv2").string());
    }
    return folders;
}

// Text fields escaped so that a tab or a line break never ends them early.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        // The backslash is escaped too, or a name holding a real backslash and a t would come back
        // with a tab.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // A backslash at the very end has nothing to escape and stands for itself.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return out;
}

// Splits at raw tabs first and unescapes each piece after, so an escaped tab stays inside its
// field. Empty fields are kept, and even an empty line gives one field, so the parser can rely on
// f[0].
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    size_t begin = 0;
    while (true) {
        const size_t tab = line.find('\t', begin);
        out.push_back(unescaped(line.substr(begin, tab - begin)));
        if (tab == std::string::npos)
            return out;
        begin = tab + 1;
    }
}

// Nine significant digits bring a finite float back unchanged: 0.1f is written as 0.100000001.
std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// Each number brings its own leading tab, so the result can follow a tag directly and an empty
// list leaves the bare tag.
std::string numbers(const std::vector<uint32_t>& list)
{
    std::string out;
    for (const uint32_t n : list)
        out += "\t" + std::to_string(n);
    return out;
}

// The whole text must be the number: 12x stops at the x and fails. Empty text needs its own test,
// because there the end pointer stands on the terminator as well.
bool to_long(const std::string& text, long long* value)
{
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

bool to_float(const std::string& text, float* value)
{
    char* end = nullptr;
    *value = std::strtof(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

bool to_ports(const std::vector<std::string>& f, std::vector<uint32_t>* ports)
{
    // Index 0 is the tag; a line with nothing after it is a valid empty list.
    for (size_t i = 1; i < f.size(); i++) {
        long long n = 0;
        if (!to_long(f[i], &n) || n < 0 || n > UINT32_MAX)
            return false;
        ports->push_back(uint32_t(n));
    }
    return true;
}

bool parse_control(const std::vector<std::string>& f, PluginControl* c)
{
    long long port = 0, flags = 0;
    if (f.size() != 9 || !to_long(f[1], &port) || port < 0 || !to_float(f[5], &c->minimum) ||
        !to_float(f[6], &c->maximum) || !to_float(f[7], &c->default_value) ||
        !to_long(f[8], &flags))
        return false;
    c->port = uint32_t(port);
    c->symbol = f[2];
    c->name = f[3];
    c->unit = f[4];
    // The bits match those format_plugin_cache writes: 5 is 1 + 4, so toggled and logarithmic but
    // not integer.
    c->toggled = (flags & 1) != 0;
    c->integer = (flags & 2) != 0;
    c->logarithmic = (flags & 4) != 0;
    // Refuses an empty or reversed range, and also a NaN at either end, since comparing with NaN
    // gives false.
    return c->maximum > c->minimum;
}

} // namespace

std::vector<FolderStamp> plugin_folder_stamps()
{
    std::vector<FolderStamp> stamps;
    for (const std::string& folder : ladspa_folders())
        stamps.push_back({folder, modified_ns(folder)});
    for (const std::string& folder : lv2_folders()) {
        stamps.push_back({folder, modified_ns(folder)});
        // Bundles get stamps of their own because a change inside one need not alter the time of
        // the folder above it.
        std::vector<std::string> bundles;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            if (entry.is_directory(error))
                bundles.push_back(entry.path().string());
        }
        // A directory lists its entries in no fixed order, while stamps are compared as a
        // sequence; unsorted, an unchanged folder could look changed.
        std::sort(bundles.begin(), bundles.end());
        for (const std::string& bundle : bundles)
            stamps.push_back({bundle, modified_ns(bundle)});
    }
    return stamps;
}

std::string plugin_cache_path(bool create)
{
    BPath base;
    if (find_directory(B_USER_CACHE_DIRECTORY, &base, create) != B_OK)
        return "";
    if (create)
        BDirectory(base.Path()).CreateDirectory("dolmets", nullptr);
    return std::string(base.Path()) + "/dolmets/plugins";
}

// Order carries meaning: port and control lines follow their plugin line, and point lines their
// control, because the parser attaches each to the last one opened.
std::string format_plugin_cache(const std::vector<FolderStamp>& stamps,
                                const std::vector<PluginInfo>& plugins)
{
    std::string text = std::string(kMagic) + "\n";
    for (const FolderStamp& stamp : stamps)
        text += "folder\t" + escaped(stamp.path) + "\t" + std::to_string(stamp.modified_ns) + "\n";
    for (const PluginInfo& p : plugins) {
        text += std::string("plugin\t") + (p.format == PluginFormat::kLv2 ? "lv2" : "ladspa") +
                "\t" + escaped(p.key) + "\t" + escaped(p.name) + "\t" + escaped(p.category) +
                "\t" + escaped(p.library) + "\t" + std::to_string(p.index) + "\t" +
                std::to_string(p.channels) + "\t" + std::to_string(p.latency_port) + "\n";
        text += "in" + numbers(p.audio_in) + "\n";
        text += "out" + numbers(p.audio_out) + "\n";
        text += "control_out" + numbers(p.control_out) + "\n";
        text += "unused" + numbers(p.unused_ports) + "\n";
        for (const PluginControl& c : p.controls) {
            const int flags = (c.toggled ? 1 : 0) | (c.integer ? 2 : 0) | (c.logarithmic ? 4 : 0);
            text += "control\t" + std::to_string(c.port) + "\t" + escaped(c.symbol) + "\t" +
                    escaped(c.name) + "\t" + escaped(c.unit) + "\t" + number(c.minimum) + "\t" +
                    number(c.maximum) + "\t" + number(c.default_value) + "\t" +
                    std::to_string(flags) + "\n";
            for (const auto& [value, label] : c.points)
                text += "point\t" + number(value) + "\t" + escaped(label) + "\n";
        }
    }
    // The end line lets the parser tell a complete text from one cut off at a line break.
    return text + "end\n";
}

// Each line must match one branch in tag, field count and numbers. The port branches have empty
// bodies because to_ports fills the list within the condition; when it fails, the line falls
// through to the final else. After a false result the two lists may be partly filled and must not
// be used.
bool parse_plugin_cache(const std::string& text, std::vector<FolderStamp>* stamps,
                        std::vector<PluginInfo>* plugins)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic)
        return false;
    stamps->clear();
    plugins->clear();
    while (std::getline(in, line)) {
        const std::vector<std::string> f = fields(line);
        const std::string& kind = f[0];
        // Taken afresh for each line, as adding a plugin may move the vector's elements.
        PluginInfo* last = plugins->empty() ? nullptr : &plugins->back();
        long long n = 0, index = 0, channels = 0, latency = 0;
        if (kind == "end") {
            return !std::getline(in, line); // nothing after the end
        } else if (kind == "folder" && f.size() == 3 && to_long(f[2], &n)) {
            stamps->push_back({f[1], n});
        } else if (kind == "plugin" && f.size() == 9 && (f[1] == "lv2" || f[1] == "ladspa") &&
                   to_long(f[6], &index) && index >= 0 && to_long(f[7], &channels) &&
                   (channels == 1 || channels == 2) && to_long(f[8], &latency)) {
            PluginInfo p;
            p.format = f[1] == "lv2" ? PluginFormat::kLv2 : PluginFormat::kLadspa;
            p.key = f[2];
            p.name = f[3];
            p.category = f[4];
            p.library = f[5];
            p.index = uint32_t(index);
            p.channels = uint32_t(channels);
            p.latency_port = int32_t(latency);
            plugins->push_back(std::move(p));
        } else if (last != nullptr && kind == "in" && to_ports(f, &last->audio_in)) {
        } else if (last != nullptr && kind == "out" && to_ports(f, &last->audio_out)) {
        } else if (last != nullptr && kind == "control_out" && to_ports(f, &last->control_out)) {
        } else if (last != nullptr && kind == "unused" && to_ports(f, &last->unused_ports)) {
        } else if (last != nullptr && kind == "control") {
            PluginControl c;
            if (!parse_control(f, &c))
                return false;
            last->controls.push_back(std::move(c));
        } else if (last != nullptr && !last->controls.empty() && kind == "point" && f.size() == 3) {
            float value = 0;
            if (!to_float(f[1], &value))
                return false;
            last->controls.back().points.emplace_back(value, f[2]);
        } else {
            return false;
        }
    }
    return false; // cut short: no end line
}

bool read_plugin_cache(const std::string& path, std::vector<FolderStamp>* stamps,
                       std::vector<PluginInfo>* plugins)
{
    std::error_code error;
    // A first start has no file yet, so this case passes without a message, as does the empty
    // path.
    if (path.empty() || !fs::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad() || !parse_plugin_cache(text.str(), stamps, plugins)) {
        std::fprintf(stderr, "dolmets: %s is damaged; the plugins are listed anew\n",
                     path.c_str());
        return false;
    }
    // Port lists come on lines after the channel count, so the two can be compared only once the
    // text is read. A plugin whose in or out line is missing is caught here too, as channels is at
    // least 1.
    for (const PluginInfo& p : *plugins) {
        if (p.audio_in.size() != p.channels || p.audio_out.size() != p.channels) {
            std::fprintf(stderr, "dolmets: %s is damaged; the plugins are listed anew\n",
                         path.c_str());
            return false;
        }
    }
    return true;
}

bool write_plugin_cache(const std::string& path, const std::vector<FolderStamp>& stamps,
                        const std::vector<PluginInfo>& plugins)
{
    const std::string text = format_plugin_cache(stamps, plugins);
    const status_t status = write_file_safely(path.c_str(), text.data(), text.size());
    if (status != B_OK) {
        std::fprintf(stderr, "dolmets: the plugin list cannot be kept in %s: %s\n", path.c_str(),
                     safe_file_error(status));
        return false;
    }
    return true;
}
