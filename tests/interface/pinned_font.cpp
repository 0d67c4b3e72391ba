// Pixel tests measure text in one known font. Set before main, ahead of the first glyph.

#include <cstdlib>

namespace {

const bool pinned = [] {
    return setenv("DOLMETS_FONT", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1) == 0;
}();

} // namespace
