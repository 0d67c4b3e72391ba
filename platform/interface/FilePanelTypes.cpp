/*
 * Keeps a file name and a chosen type in step, in both directions, by comparing extensions without
 * regard to case. Both functions work on their arguments alone and return a chosen that is out of
 * range, or the name that came with it, unchanged.
 */
#include "platform/interface/FilePanelTypes.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string text)
{
    // std::tolower() is undefined for negative values other than EOF, hence the cast for bytes
    // above 127.
    for (char& c : text)
        c = char(std::tolower(uint8(c)));
    return text;
}

// The name's extension without its dot, lower case; empty for none ("x.", ".hidden").
std::string extension_of(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // The dot must belong to the last path component and not start it: "a.b/c" and "dir/.hidden"
    // have no extension.
    if (dot == std::string::npos || dot == 0 || name.find('/', dot) != std::string::npos ||
        name[dot - 1] == '/')
        return "";
    return lower(name.substr(dot + 1));
}

bool is_type_extension(const std::string& extension, const std::vector<file_panel_type>& types)
{
    return !extension.empty() && std::any_of(types.begin(), types.end(), [&](const auto& type) {
        return lower(type.extension) == extension;
    });
}

} // namespace

std::string name_for_save_type(const std::string& name, const std::vector<file_panel_type>& types,
                               int32 chosen)
{
    if (name.empty() || chosen < 0 || size_t(chosen) >= types.size())
        return name;
    const std::string& wanted = types[size_t(chosen)].extension;
    const std::string extension = extension_of(name);
    std::string stem = name;
    // With types "wav" and "aiff" and "aiff" chosen, "take.WAV" becomes "take.aiff", but "take.2"
    // becomes "take.2.aiff".
    if (is_type_extension(extension, types))
        stem.erase(name.size() - extension.size() - 1);
    return wanted.empty() ? stem : stem + "." + wanted;
}

int32 save_type_for_name(const std::string& name, const std::vector<file_panel_type>& types,
                         int32 chosen)
{
    if (chosen < 0 || size_t(chosen) >= types.size())
        return chosen;
    const std::string extension = extension_of(name);
    const std::string own = lower(types[size_t(chosen)].extension);
    if (extension == own || !is_type_extension(extension, types))
        return chosen;
    // chosen's place in its run of neighbours sharing its extension.
    int32 place = 0;
    // For extensions aiff, aiff, wav, wav and chosen 1, place is 1. A name in ".wav" gives first 2
    // and last 3, so the result is 3; with a single wav type it would be 2.
    while (chosen - place - 1 >= 0 && lower(types[size_t(chosen - place - 1)].extension) == own)
        place++;
    int32 first = 0;
    // Needs no bound, since is_type_extension() has found a match above.
    while (lower(types[size_t(first)].extension) != extension)
        first++;
    int32 last = first;
    while (size_t(last + 1) < types.size() && lower(types[size_t(last + 1)].extension) == extension)
        last++;
    return std::min(first + place, last);
}
