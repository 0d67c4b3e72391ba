/*
 * Keeps one table that pairs each sound format with its menu label and looks it up by position in
 * both directions. Row order is therefore what ties panel, format and answer together: 24-bit WAV
 * is index 3 both ways.
 */
#include "window/exportchoice.h"

#include "platform/app/Message.h"

namespace {

struct Offer
{
    ExportFormat format;
    file_panel_type type;
};

const std::vector<Offer>& offers()
{
    static const std::vector<Offer> all = {
        {{ExportType::kAiff, 16}, {"AIFF, 16 bits", "aiff"}},
        {{ExportType::kAiff, 24}, {"AIFF, 24 bits", "aiff"}},
        {{ExportType::kWav, 16}, {"WAV, 16 bits", "wav"}},
        {{ExportType::kWav, 24}, {"WAV, 24 bits", "wav"}},
        {{ExportType::kFlac, 16}, {"FLAC, 16 bits", "flac"}},
        {{ExportType::kFlac, 24}, {"FLAC, 24 bits", "flac"}},
    };
    return all;
}

} // namespace

const std::vector<file_panel_type>& export_panel_types()
{
    static const std::vector<file_panel_type> types = [] {
        std::vector<file_panel_type> list;
        for (const Offer& offer : offers())
            list.push_back(offer.type);
        return list;
    }();
    return types;
}

// A format missing from the table also gives 0, the same index as 16-bit AIFF.
int32 export_panel_type(ExportFormat format)
{
    for (size_t i = 0; i < offers().size(); i++) {
        if (offers()[i].format == format)
            return int32(i);
    }
    return 0;
}

ExportFormat export_format_at(int32 type)
{
    return type >= 0 && size_t(type) < offers().size() ? offers()[size_t(type)].format
                                                       : ExportFormat{};
}

std::optional<ExportFormat> answered_export_format(const BMessage* answer)
{
    int32 type = -1;
    // Only a missing answer or field gives none; an index out of range still becomes the default
    // format in export_format_at.
    if (answer == nullptr || answer->FindInt32("type", &type) != B_OK)
        return std::nullopt;
    return export_format_at(type);
}
