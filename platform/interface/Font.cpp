/*
 * Keeps a font's face and size within the accepted values and measures text by summing glyph
 * advances from the rasteriser. Measures are taken at the device size, which is size times
 * interface_scale(), and divided by that scale again, so callers stay in coordinate pixels.
 */
#include "platform/interface/Font.h"

#include "platform/backend/font_rasterizer.h"
#include "platform/interface/Scale.h"
#include "platform/interface/Utf8.h"

#include <algorithm>
#include <cstring>

namespace {

const BFont plain_font(B_REGULAR_FACE, 12);
const BFont bold_font(B_BOLD_FACE, 12);

FontStyle font_style(uint16 face)
{
    return (face & B_BOLD_FACE) ? FontStyle::bold : FontStyle::plain;
}

} // namespace

const BFont* be_plain_font = &plain_font;
const BFont* be_bold_font = &bold_font;
const BFont* be_fixed_font = &plain_font;

BFont::BFont(const BFont* font)
{
    if (font)
        *this = *font;
}

void BFont::SetSize(float pixels)
{
    size = std::clamp(pixels, 1.0f, 1000.0f);
}

void BFont::SetFace(uint16 new_face)
{
    face = (new_face & B_BOLD_FACE) ? B_BOLD_FACE : B_REGULAR_FACE;
}

float BFont::StringWidth(const char* string) const
{
    return string ? StringWidth(string, int32(std::strlen(string))) : 0;
}

float BFont::StringWidth(const char* string, int32 length) const
{
    if (!string || length <= 0)
        return 0;
    // A length past the terminating zero is cut back, so 100 for "abc" measures three bytes.
    const char* end = string + std::min<size_t>(size_t(length), std::strlen(string));
    // Measured as drawn: at the device's size, in the coordinates' pixels.
    const float scale = interface_scale();
    float width = 0;
    // A null glyph adds no width. At scale 2 a 12 pixel font is measured at 24, and advances
    // summing to 30 give 15.
    for (const char* p = string; p < end;)
        if (const GlyphImage* glyph = font_glyph(font_style(face), size * scale, utf8_next(p, end)))
            width += glyph->advance;
    return width / scale;
}

void BFont::GetHeight(font_height* height) const
{
    const float scale = interface_scale();
    const FontMetrics m = font_metrics(font_style(face), size * scale);
    *height = font_height{m.ascent / scale, m.descent / scale, m.leading / scale};
}
