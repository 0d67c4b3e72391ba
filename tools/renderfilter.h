#pragma once
// dolmets-render --filter: one plugin applied to one sound file, as the document window
// applies a filter to a clip.

#include <string>

// Applies the plugin named by spec ("KEY" or "KEY:symbol=value,…", KEY an LV2 URI or a LADSPA
// label) to input and writes the result, in input's format, to output (whole or not at all).
// The exit status: 0, 1 when something cannot be read, applied or written, 2 for a wrong spec.
int render_filter(const std::string& spec, const std::string& input, const std::string& output);
