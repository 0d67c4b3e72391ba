/*
 * Turns text drawings into colour-map bitmaps while the program is compiled, so nothing is parsed
 * or allocated at run time. Each drawing is one string of 256 characters that paint() maps to
 * palette indices through index_for(). A character without a colour becomes kInvalid, which
 * well_formed() finds and the static_assert turns into a failed build. The checked drawings stay
 * private here and are copied into the constants that the header declares.
 */
#include "window/icons.h"

namespace {

// Colour-map indices the drawings use (see the system colour map): a grey ramp up to 28, a
// 6 x 6 x 6 cube from 29 on (29 + 36 r + 6 g + b, components in steps of 51).
constexpr uint8 kBackground = 23; // (216, 216, 216)
constexpr uint8 kBlack = 0;
constexpr uint8 kWhite = 28;      // (255, 255, 255)
// By the cube formula: 204 is step 4 and 255 is step 5, so 29 + 36 * 4 + 6 * 4 + 5 = 202.
constexpr uint8 kGlass = 202;     // (204, 204, 255): the lens
constexpr uint8 kArrowRed = 173;  // (204, 0, 0)
constexpr uint8 kDiscRed = 209;   // (255, 0, 0)
constexpr uint8 kDiscEdge = 137;  // (153, 0, 0)
constexpr uint8 kDiscShine = 223; // (255, 102, 102)
constexpr uint8 kIris = 45;       // (0, 102, 204)
// Marks a character that has no colour. The cube ends at 29 + 215 = 244, so 255 can't be mistaken
// for a colour used here.
constexpr uint8 kInvalid = 255;

constexpr uint8 index_for(char c)
{
    switch (c) {
    case '.':
        return kBackground;
    case '#':
        return kBlack;
    case 'w':
        return kWhite;
    case 'c':
        return kGlass;
    case 'r':
        return kArrowRed;
    case 'R':
        return kDiscRed;
    case 'm':
        return kDiscEdge;
    case 'p':
        return kDiscShine;
    case 'b':
        return kIris;
    // A new drawing character needs its own case above, or the build stops at the static_assert.
    default:
        return kInvalid;
    }
}

// The parameter type accepts only a literal of 256 characters plus the closing zero, so a drawing
// with a missing or extra character does not compile. The compiler joins the sixteen row strings
// and checks just their total length: a short row made up for by a long one would pass and shift
// the pixels between them, so keep every row at 16.
constexpr Icon16 paint(const char (&art)[kIconSize * kIconSize + 1])
{
    Icon16 icon{};
    // Stops before the literal's closing zero. Row y, column x lands at 16 * y + x: the top pixel
    // of kPlay, in row 2 and column 5, becomes byte 37.
    for (size_t i = 0; i < icon.size(); ++i)
        icon[i] = index_for(art[i]);
    return icon;
}

// Has to stay constexpr, since the static_assert below calls it on every drawing.
constexpr bool well_formed(const Icon16& icon)
{
    for (uint8 index : icon) {
        if (index == kInvalid)
            return false;
    }
    return true;
}

// Grows from one pixel to six and back over rows 2 to 13. The widest row comes twice, which
// centres the shape on the line between rows 7 and 8.
constexpr Icon16 kPlay = paint("................"
                               "................"
                               ".....#.........."
                               ".....##........."
                               ".....###........"
                               ".....####......."
                               ".....#####......"
                               ".....######....."
                               ".....######....."
                               ".....#####......"
                               ".....####......."
                               ".....###........"
                               ".....##........."
                               ".....#.........."
                               "................"
                               "................");

// The triangle is kPlay's moved one column right, to start at column 6; the bar takes columns 3
// and 4 and has the same height.
constexpr Icon16 kPlayAll = paint("................"
                                  "................"
                                  "...##.#........."
                                  "...##.##........"
                                  "...##.###......."
                                  "...##.####......"
                                  "...##.#####....."
                                  "...##.######...."
                                  "...##.######...."
                                  "...##.#####....."
                                  "...##.####......"
                                  "...##.###......."
                                  "...##.##........"
                                  "...##.#........."
                                  "................"
                                  "................");

// Ten by ten pixels, which leaves a margin of three on each side.
constexpr Icon16 kStop = paint("................"
                               "................"
                               "................"
                               "...##########..."
                               "...##########..."
                               "...##########..."
                               "...##########..."
                               "...##########..."
                               "...##########..."
                               "...##########..."
                               "...##########..."
                               "...##########..."
                               "...##########..."
                               "................"
                               "................"
                               "................");

// The lens fills rows and columns 1 to 11, so its centre is a whole pixel, (6, 6), where the two
// seven-pixel strokes of the plus cross.
constexpr Icon16 kZoomIn = paint("................"
                                 "....#####......."
                                 "..##ccccc##....."
                                 "..#ccc#ccc#....."
                                 ".#cccc#cccc#...."
                                 ".#cccc#cccc#...."
                                 ".#c#######c#...."
                                 ".#cccc#cccc#...."
                                 ".#cccc#cccc#...."
                                 "..#ccc#ccc#....."
                                 "..##ccccc###...."
                                 "....#####.###..."
                                 "...........###.."
                                 "............###."
                                 ".............##."
                                 "................");

// Matches kZoomIn pixel for pixel except for the upright stroke, which is glass here. Change lens
// or handle in both, or the pair no longer lines up.
constexpr Icon16 kZoomOut = paint("................"
                                  "....#####......."
                                  "..##ccccc##....."
                                  "..#ccccccc#....."
                                  ".#ccccccccc#...."
                                  ".#ccccccccc#...."
                                  ".#c#######c#...."
                                  ".#ccccccccc#...."
                                  ".#ccccccccc#...."
                                  "..#ccccccc#....."
                                  "..##ccccc###...."
                                  "....#####.###..."
                                  "...........###.."
                                  "............###."
                                  ".............##."
                                  "................");

// The lens is smaller than in the zoom icons, to leave room for the arrows. Those at the sides
// reach columns 0 and 15, so this drawing has no side margin.
constexpr Icon16 kShowAll = paint("................"
                                  ".......rr......."
                                  "......rrrr......"
                                  ".....rrrrrr....."
                                  "......####......"
                                  ".r..##cccc##..r."
                                  "rr..#cccccc#..rr"
                                  "rrr.#cccccc#.rrr"
                                  "rr..#cccccc#..rr"
                                  ".r..##cccc##..r."
                                  "......#####....."
                                  "..........###..."
                                  ".....rrrrrr.###."
                                  "......rrrr...##."
                                  ".......rr......."
                                  "................");

// The eyeball uses 'w' and not '.', because the background is a light grey and not white. The
// pupil is the two by two black block in the middle of the iris, at rows and columns 7 and 8.
constexpr Icon16 kShowRange = paint("................"
                                    "................"
                                    "................"
                                    ".....######....."
                                    "...##wwwwww##..."
                                    "..#wwwbbbbwww#.."
                                    ".#wwwbbbbbbwww#."
                                    "#wwwwbb##bbwwww#"
                                    "#wwwwbb##bbwwww#"
                                    ".#wwwbbbbbbwww#."
                                    "..#wwwbbbbwww#.."
                                    "...##wwwwww##..."
                                    ".....######....."
                                    "................"
                                    "................"
                                    "................");

// Three reds give the disc its depth: a dark rim, a full red body and five lighter pixels at the
// upper left as the shine.
constexpr Icon16 kRec = paint("................"
                              ".....mmmmmm....."
                              "...mmRRRRRRmm..."
                              "..mRRppRRRRRRm.."
                              "..mRppRRRRRRRm.."
                              ".mRRpRRRRRRRRRm."
                              ".mRRRRRRRRRRRRm."
                              ".mRRRRRRRRRRRRm."
                              ".mRRRRRRRRRRRRm."
                              ".mRRRRRRRRRRRRm."
                              ".mRRRRRRRRRRRRm."
                              "..mRRRRRRRRRRm.."
                              "..mRRRRRRRRRRm.."
                              "...mmRRRRRRmm..."
                              ".....mmmmmm....."
                              "................");

static_assert(well_formed(kPlay) && well_formed(kPlayAll) && well_formed(kStop) &&
              well_formed(kZoomIn) && well_formed(kZoomOut) && well_formed(kShowAll) &&
              well_formed(kShowRange) && well_formed(kRec));

} // namespace

// The extern declarations in the header give these constants external linkage; without them a
// const at namespace scope would be private to this file. constinit makes the compiler prove that
// they are set before any code runs, so initializers elsewhere may read them.
constinit const Icon16 icon_play = kPlay;
constinit const Icon16 icon_playall = kPlayAll;
constinit const Icon16 icon_stop = kStop;
constinit const Icon16 icon_zoomin = kZoomIn;
constinit const Icon16 icon_zoomout = kZoomOut;
constinit const Icon16 icon_showall = kShowAll;
constinit const Icon16 icon_showrange = kShowRange;
constinit const Icon16 icon_rec = kRec;
