#pragma once
// A font: the system sans-serif face, plain or bold, at a size in pixels. Glyphs are
// anti-aliased FreeType renderings, cached per face and size. DOLMETS_FONT names a font file
// that replaces the system face (its bold is the same face made bold). Sizes and measures are
// in the coordinates' pixels; text is rasterised and measured at the interface's scale.

#include "platform/support/SupportDefs.h"

struct font_height {
    float ascent;  // pixels above the baseline
    float descent; // pixels below the baseline
    float leading; // extra space between lines
};

// Faces of SetFace.
enum : uint16 {
    B_REGULAR_FACE = 0x40,
    B_BOLD_FACE = 0x20,
};

// What SetFont takes over from the font it is given.
enum : uint32 {
    B_FONT_FAMILY_AND_STYLE = 0x1,
    B_FONT_SIZE = 0x2,
    B_FONT_FACE = 0x4,
    B_FONT_ALL = 0xff,
};

class BFont {
public:
    BFont() = default; // the plain font at 12 pixels
    BFont(const BFont* font);
    constexpr BFont(uint16 face, float size) : face(face), size(size) {}

    void SetSize(float pixels); // clamped to 1 … 1000
    float Size() const { return size; }
    void SetFace(uint16 new_face); // B_REGULAR_FACE or B_BOLD_FACE
    uint16 Face() const { return face; }

    // Advance width of a UTF-8 string in pixels (the first length bytes).
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;
    void GetHeight(font_height* height) const;

    bool operator==(const BFont& o) const { return face == o.face && size == o.size; }

private:
    uint16 face = B_REGULAR_FACE;
    float size = 12;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font; // the plain face: the system carries no fixed-width font
