/*
 * Applies one plugin to one sound file by letting a clip filter a private copy of it on disk. The
 * spec is split into a plugin key and control settings, the plugin is looked up and set, and the
 * input's bytes are copied into a temporary folder beside the output. The clip's filter thread
 * then rewrites that copy, which is read back and written to the output in one go. The output is
 * replaced only after everything before has succeeded, and the temporary folder goes away on every
 * return.
 */
#include "tools/renderfilter.h"

#include "app/filterhost.h"
#include "clip/dolmet.h"
#include "clip/soundheader.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"
#include "plugins/plugincatalog.h"
#include "plugins/pluginfilter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

struct Setting {
    std::string name;
    float value = 0;
};

// KEY, then the settings after the last ':' when what follows it holds a '='.
bool parse_spec(const std::string& spec, std::string* key, std::vector<Setting>* settings)
{
    // The last colon is used because a URI has colons of its own. "urn:x:amp:gain=2" gives the key
    // "urn:x:amp" and gain 2, while "urn:x:amp" has no '=' after its last colon and is a key as a
    // whole.
    const size_t colon = spec.rfind(':');
    if (colon == std::string::npos || spec.find('=', colon) == std::string::npos) {
        *key = spec;
        return !key->empty();
    }
    *key = spec.substr(0, colon);
    const std::string list = spec.substr(colon + 1);
    size_t begin = 0;
    // The <= lets an empty last item through to be refused: in "gain=2," begin becomes 7, the
    // list's size, and the empty item has no '='. For "gain=2" it becomes 7 with a size of 6 and
    // the loop ends.
    while (begin <= list.size()) {
        size_t end = list.find(',', begin);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(begin, end - begin);
        begin = end + 1;
        const size_t equals = item.find('=');
        if (equals == std::string::npos || equals == 0)
            return false;
        Setting setting{item.substr(0, equals)};
        const std::string number = item.substr(equals + 1);
        char* stop = nullptr;
        setting.value = std::strtof(number.c_str(), &stop);
        // The whole text must be a number: "2x" stops at the x. An empty text stops at its end
        // too, so it needs a test of its own.
        if (number.empty() || *stop != '\0')
            return false;
        settings->push_back(setting);
    }
    return !key->empty();
}

bool read_bytes(const std::string& path, std::vector<char>* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool write_bytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing here brings a full disk to light; the destructor would write the rest without
    // reporting a failure.
    return bool(out.flush());
}

// A folder only this process uses, in dir; removed with everything in it.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& dir)
    {
        std::string pattern = dir + "/.dolmets-filter-XXXXXX";
        // mkdtemp replaces the X's in pattern itself. On failure path_ stays empty, which
        // render_filter tests for and which leaves the destructor nothing to remove.
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~WorkFolder()
    {
        // With an error code remove_all reports a failure instead of throwing it out of the
        // destructor.
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Returns 1 so that a caller can report and leave in one statement. A format with a single %s
// simply ignores b.
int fail(const char* format, const std::string& a, const std::string& b = "")
{
    std::fprintf(stderr, format, a.c_str(), b.c_str());
    return 1;
}

} // namespace

int render_filter(const std::string& spec, const std::string& input, const std::string& output)
{
    std::string key;
    std::vector<Setting> settings;
    if (!parse_spec(spec, &key, &settings)) {
        std::fprintf(stderr, "dolmets-render: --filter takes KEY or KEY:name=value,...\n");
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(input, error))
        return fail("dolmets-render: %s: not a sound file that can be read\n", input);

    // Declared before the host that is given its address, so it is destroyed after it.
    PluginCatalog catalog;
    catalog.Scan();
    FilterHost host;
    host.SetPlugins(&catalog);
    const image_id id = host.PluginFilterId(key);
    PluginFilter* plugin = host.Plugin(id);
    if (plugin == nullptr)
        return fail("dolmets-render: no LADSPA or LV2 plugin %s is installed%s\n", key);
    for (const Setting& setting : settings) {
        const int32_t control = plugin->ControlNamed(setting.name);
        // An unknown control counts as a wrong command line, hence 2; the symbols that would be
        // accepted are listed.
        if (control < 0) {
            std::string names;
            for (const PluginControl& c : plugin->Info().controls)
                names += " " + c.symbol;
            std::fprintf(stderr, "dolmets-render: %s has no control %s; its controls:%s\n",
                         key.c_str(), setting.name.c_str(), names.c_str());
            return 2;
        }
        plugin->SetValue(size_t(control), setting.value);
    }

    // The clip's file is changed in place: the work is done on a copy, in the output's folder.
    if (SafeFile probe(output.c_str()); probe.InitCheck() != B_OK)
        return fail("dolmets-render: %s: cannot be written: %s\n", output,
                    safe_file_error(probe.InitCheck()));
    BPath out_path(output.c_str()), out_dir;
    out_path.GetParent(&out_dir);
    const WorkFolder work(out_dir.Path() != nullptr ? out_dir.Path() : ".");
    std::vector<char> bytes;
    if (!read_bytes(input, &bytes))
        return fail("dolmets-render: %s: cannot be read\n", input);
    const std::string copy = work.Path() + "/sound";
    if (work.Path().empty() || !write_bytes(copy, bytes))
        return fail("dolmets-render: %s: cannot be written: %s\n", output, std::strerror(errno));

    BEntry entry(copy.c_str());
    Dolmet clip(0.0f, &entry, nullptr);
    if (!clip.ReadFileHeader())
        return fail("dolmets-render: %s: not a sound file that can be read\n", input);
    if (clip.file_type == kFileSndfile)
        return fail("dolmets-render: %s: filters change AIFF, WAV, 8SVX and raw sound files "
                    "only\n",
                    input);
    clip.SetFilter(plugin->InitEntry(), plugin->ProcessEntry());
    clip.InitPlayAll();
    if (clip.StartApplyFilter() != 0)
        return fail("dolmets-render: %s: cannot be opened for the filter\n", input);
    int32 status = B_OK;
    // Blocks until the filter thread has ended and puts its exit value into status, so the copy is
    // not read while it is still being changed.
    wait_for_thread(clip.filter_thread, &status);
    clip.filter_thread = -1;
    if (status == B_NOT_ALLOWED)
        return fail("dolmets-render: %s refuses %s (it takes 8- and 16-bit mono or stereo)\n",
                    plugin->Info().name, input);
    if (status != B_OK)
        return fail("dolmets-render: %s: the filter could not be applied: %s\n", input,
                    safe_file_error(status));
    // Only a warning: the result is still written and the exit status stays 0.
    if (plugin->TakeMisbehaved())
        std::fprintf(stderr, "dolmets-render: %s put out values that are no numbers; those "
                             "buffers are silent\n",
                     plugin->Info().name.c_str());
    // The filter worked on the file, so bytes still holds the unfiltered input until now.
    if (!read_bytes(copy, &bytes))
        return fail("dolmets-render: %s: cannot be read back\n", copy);
    // The input is no longer read by now, so output may name the same file.
    if (const status_t written = write_file_safely(output.c_str(), bytes.data(), bytes.size());
        written != B_OK)
        return fail("dolmets-render: %s: cannot be written: %s\n", output,
                    safe_file_error(written));
    return 0;
}
