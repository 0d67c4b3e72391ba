/*
 * Decides which entries an open panel lists, one filter by content, the other by name or file
 * type. Both pass directories at once and refuse what is not a regular file before looking
 * further.
 */
#include "window/panelfilters.h"

#include "platform/storage/Entry.h"
#include "platform/storage/Node.h"
#include "platform/storage/NodeInfo.h"
#include "window/projectfile.h"

#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace {

// The extensions of the sound files the clips read (their own readers and libsndfile's).
constexpr std::array<std::string_view, 22> kSoundExtensions = {
    "aiff", "aif", "aifc", "wav", "wave", "flac", "ogg", "oga", "opus", "mp3", "w64",
    "rf64", "caf", "au",   "snd", "8svx", "svx",  "iff", "voc", "raw",  "pcm", "mpc"};

bool regular_file(const entry_ref* ref)
{
    // The true follows symbolic links, so a link to a file passes and a broken link does not.
    return BEntry(ref, true).IsFile();
}

} // namespace

bool ProjectFilter::Filter(const entry_ref* ref, bool is_directory)
{
    if (is_directory)
        return true;
    // Stands before is_project, which opens the entry: opening a pipe, for instance, could block.
    if (!regular_file(ref))
        return false;
    const BEntry entry(ref, true);
    return is_project(&entry) == B_OK;
}

bool SoundFileFilter::Filter(const entry_ref* ref, bool is_directory)
{
    if (is_directory)
        return true;
    if (!regular_file(ref))
        return false;
    const std::string name = ref->name;
    // A leading dot begins no extension: ".wav" goes on to the type check, while "Take.2.WAV"
    // gives "wav".
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        std::string extension = name.substr(dot + 1);
        // The cast keeps bytes above 127 from reaching tolower as negative values, which it does
        // not allow.
        for (char& c : extension)
            c = char(std::tolower(uint8(c)));
        for (std::string_view known : kSoundExtensions) {
            if (extension == known)
                return true;
        }
    }
    BNode node(ref);
    char type[B_MIME_TYPE_LENGTH] = {};
    return node.InitCheck() == B_OK && BNodeInfo(&node).GetType(type) == B_OK &&
           std::string_view(type).starts_with("audio/");
}

ProjectFilter& project_filter()
{
    static ProjectFilter filter;
    return filter;
}

SoundFileFilter& sound_file_filter()
{
    static SoundFileFilter filter;
    return filter;
}
