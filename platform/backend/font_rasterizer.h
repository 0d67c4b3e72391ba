#pragma once
// Glyphs of the system font (FreeType over fontconfig's "sans-serif"; DOLMETS_FONT names a
// font file to use instead). Sizes are in pixels. Thread-safe; glyph images are cached for the
// life of the process and never change once made.

#include "platform/support/SupportDefs.h"

#include <vector>

enum class FontStyle { plain, bold };

struct GlyphImage {
    int32 left = 0;    // from the pen position to the image's left column
    int32 top = 0;     // from the baseline up to the image's top row
    int32 width = 0;
    int32 height = 0;
    float advance = 0; // how far the pen moves, pixels
    std::vector<uint8> coverage; // width x height, 0 … 255
};

struct FontMetrics {
    float ascent = 0;
    float descent = 0;
    float leading = 0;
};

// The glyph of a Unicode code point (the face's missing-glyph box when it has none); nullptr
// when no font could be opened.
const GlyphImage* font_glyph(FontStyle style, float size, uint32 code_point);
FontMetrics font_metrics(FontStyle style, float size);

// For a program that shows no text (a headless mix-down): no font is looked up or opened, so
// fontconfig's configuration is never read; every glyph is nullptr and every metric 0, as when
// no font can be opened. Called before the first glyph or metric is asked for.
void font_files_unused();
