/*
 * Turns code points into coverage bitmaps and reports line metrics, both in pixels. The first
 * request builds one process-wide library, which finds and opens a plain and a bold face; later
 * requests share it under its mutex. A glyph is looked up in its face's cache by size and code
 * point, and rendered by FreeType on a miss. A face that could not be opened stays null, which
 * gives null glyphs and zero metrics.
 */
#include "platform/backend/font_rasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct Face {
    FT_Face face = nullptr;
    bool embolden = false; // the bold of a font file given by DOLMETS_FONT
    // Held by pointer, so an image stays at its address when the map rehashes; callers keep using
    // it after the lock is released.
    std::unordered_map<uint64, std::unique_ptr<GlyphImage>> glyphs;
};

struct Library {
    std::mutex mutex; // guards FreeType and the caches
    FT_Library ft = nullptr;
    Face faces[2];
};

std::string match_font(const char* pattern_text)
{
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
    if (!pattern)
        return path;
    // Fontconfig expects both substitutions before a match: the configuration's rules first, then
    // defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    // The string belongs to the match, so it is copied before the match is destroyed. With no
    // match the path stays empty, which open_face treats as a failure.
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
}

void open_face(Library& lib, Face& face, const std::string& path, bool embolden)
{
    if (path.empty() || FT_New_Face(lib.ft, path.c_str(), 0, &face.face) != 0) {
        // A null face marks the style as unavailable; font_glyph and font_metrics test for it.
        face.face = nullptr;
        std::fprintf(stderr, "font: cannot open \"%s\"\n", path.c_str());
        return;
    }
    face.embolden = embolden;
}

std::atomic<bool> files_unused{false};

Library& library()
{
    // Never deleted, so glyph pointers stay valid even while static objects are destroyed at exit.
    static Library* lib = [] {
        auto* l = new Library;
        // Read only here, during the one initialisation, so setting the flag later has no effect.
        // Both faces are still null at this point.
        if (files_unused.load() || FT_Init_FreeType(&l->ft) != 0)
            return l;
        if (const char* file = std::getenv("DOLMETS_FONT"); file && *file) {
            open_face(*l, l->faces[0], file, false);
            // One file serves both styles, so its bold is made by thickening the outlines.
            open_face(*l, l->faces[1], file, true);
        } else {
            FcInit();
            const std::string plain = match_font("sans-serif:style=Regular");
            const std::string bold = match_font("sans-serif:weight=bold");
            FcFini(); // the files are all we need from fontconfig
            open_face(*l, l->faces[0], plain, false);
            open_face(*l, l->faces[1], bold, false);
        }
        return l;
    }();
    return *lib;
}

// 26.6 fixed point size, so fractional pixel sizes work.
FT_F26Dot6 fixed_size(float size)
{
    // 12.5 pixels becomes 800; sizes below 1 are raised to 1, giving 64.
    return FT_F26Dot6(std::lround(std::fmax(size, 1.0f) * 64));
}

bool set_size(Face& face, float size)
{
    // At 72 dpi a point equals a pixel, so the size passes through unscaled.
    return FT_Set_Char_Size(face.face, 0, fixed_size(size), 72, 72) == 0;
}

} // namespace

void font_files_unused()
{
    files_unused.store(true);
}

const GlyphImage* font_glyph(FontStyle style, float size, uint32 code_point)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Face& face = lib.faces[style == FontStyle::bold ? 1 : 0];
    if (!face.face)
        return nullptr;
    // Size in the high 32 bits, code point in the low ones. Sizes that round to the same 1/64
    // pixel share an entry.
    const uint64 key = (uint64(fixed_size(size)) << 32) | code_point;
    if (auto it = face.glyphs.find(key); it != face.glyphs.end())
        return it->second.get();

    auto image = std::make_unique<GlyphImage>();
    // The face is shared by all sizes, so the size is set again before each load.
    if (set_size(face, size) &&
        FT_Load_Char(face.face, code_point, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0) {
        FT_GlyphSlot slot = face.face->glyph;
        if (face.embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // The em height in 26.6 pixels, divided by 24: at 24 pixels that is 1536 / 24 = 64,
            // one pixel of extra weight. The advance grows by the same amount so thickened letters
            // don't crowd.
            const FT_Pos strength = FT_MulFix(face.face->units_per_EM, face.face->size->metrics.y_scale) / 24;
            FT_Outline_Embolden(&slot->outline, strength);
            slot->advance.x += strength;
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bitmap = slot->bitmap;
            image->left = slot->bitmap_left;
            image->top = slot->bitmap_top;
            image->width = int32(bitmap.width);
            image->height = int32(bitmap.rows);
            image->coverage.resize(size_t(image->width) * size_t(image->height));
            for (int32 y = 0; y < image->height; y++)
                for (int32 x = 0; x < image->width; x++)
                    image->coverage[size_t(y) * size_t(image->width) + size_t(x)] =
                        bitmap.buffer[y * bitmap.pitch + x];
        }
        image->advance = float(slot->advance.x) / 64.0f;
    }
    const GlyphImage* result = image.get();
    // A glyph that failed to load is cached too, as an empty image with no advance, so it isn't
    // tried again.
    face.glyphs.emplace(key, std::move(image));
    return result;
}

FontMetrics font_metrics(FontStyle style, float size)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Face& face = lib.faces[style == FontStyle::bold ? 1 : 0];
    FontMetrics metrics;
    if (!face.face || !set_size(face, size))
        return metrics;
    const FT_Size_Metrics& m = face.face->size->metrics;
    metrics.ascent = float(m.ascender) / 64.0f;
    // FreeType's descender is negative below the baseline; the sign is flipped to give a positive
    // distance.
    metrics.descent = float(-m.descender) / 64.0f;
    // What the line height leaves beyond ascent and descent: height 20, ascender 14 and descender
    // -4 leave 2.
    metrics.leading = std::fmax(0.0f, float(m.height - m.ascender + m.descender) / 64.0f);
    return metrics;
}
