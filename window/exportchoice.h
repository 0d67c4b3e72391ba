#pragma once
// The sound formats the save panels offer for the grandmix, the clip saves and the range
// save: AIFF, WAV and FLAC, each with 16- or 24-bit samples, in the order of the panel's menu.

#include "platform/interface/FilePanel.h"
#include "tracks/soundexport.h"

#include <optional>
#include <vector>

class BMessage;

const std::vector<file_panel_type>& export_panel_types();
// The menu's index of the format.
int32 export_panel_type(ExportFormat format);
// The format at a menu index; 16-bit AIFF for any other index.
ExportFormat export_format_at(int32 type);
// The format chosen in a save panel's menu ("type" of its answer); none when the answer
// carries none.
std::optional<ExportFormat> answered_export_format(const BMessage* answer);
