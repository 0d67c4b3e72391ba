// The region lines of the project file: read only right after a clip line, counted as
// unreadable when malformed or orphaned, comments to every other reader.

#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Read {
    std::vector<ProjectLine> lines;
    int32 unreadable = 0;
};

Read read(const std::string& body)
{
    const std::string text = "dolmets project\n" + body;
    Read result;
    // Pointer and length both move by kProjHeaderSize, so the parser still stops at the end of the
    // text.
    result.lines = parse_project_text(text.data() + kProjHeaderSize, text.size() - kProjHeaderSize,
                                      &result.unreadable);
    return result;
}

} // namespace

TEST(RegionLines, FollowTheirClipLine)
{
    // The writer is held to a literal here, because the cases below feed hand-written lines to the
    // reader and would not notice a change in the written form.
    EXPECT_EQ(format_region_line(1234, 5678), "#region 1234 5678\n");
    // Expected lines that give no region numbers keep ProjectLine's defaults, so {0, 0, "/a"}
    // stands for a clip whose region line was absent or rejected.
    struct Case {
        const char* body;
        std::vector<ProjectLine> lines;
        int32 unreadable;
    };
    // A second region line does not replace the first: after "#region 1 2" and "#region 3 4" the
    // clip keeps 1 and 2, and the count is 1. In the last case "nonsense" counts once and the
    // region line it orphans counts again, which makes 2. The clip line itself survives a bad
    // region line.
    const std::vector<Case> cases = {
        {"0 00:00:01:000 /a\n#region 10 20\n", {{0, 1, "/a", 10, 20}}, 0},
        {"0 0.5 /a\r\n#region 0 5\r\n1 00:00:00:000 /b\n", {{0, 0.5f, "/a", 0, 5}, {1, 0, "/b"}}, 0},
        {"#\\ 2 00:00:00:000 /x\\ny\n#region   7 8\n", {{2, 0, "/x\ny", 7, 8}}, 0},
        {"0 00:00:00:000 /a\n#region 0 0\n", {{0, 0, "/a", 0, 0}}, 0},
        {"0 00:00:00:000 /a\n\n\n#region 3 4\n", {{0, 0, "/a", 3, 4}}, 0}, // empty lines are no lines
        {"#region 1 2\n0 00:00:00:000 /a\n", {{0, 0, "/a"}}, 1},              // before any clip line
        {"0 00:00:00:000 /a\n# note\n#region 1 2\n", {{0, 0, "/a"}}, 1},   // a comment between
        {"0 00:00:00:000 /a\n#region 1 2\n#region 3 4\n", {{0, 0, "/a", 1, 2}}, 1},
        {"0 00:00:00:000 /a\n#region 1\n", {{0, 0, "/a"}}, 1},
        {"0 00:00:00:000 /a\n#region\n", {{0, 0, "/a"}}, 1},
        {"0 00:00:00:000 /a\n#region x 2\n", {{0, 0, "/a"}}, 1},
        {"0 00:00:00:000 /a\n#region -1 2\n", {{0, 0, "/a"}}, 1},
        {"0 00:00:00:000 /a\n#region 1 2 3\n", {{0, 0, "/a"}}, 1},
        {"0 00:00:00:000 /a\n#region 1 1234567890123456789\n", {{0, 0, "/a"}}, 1},
        {"0 00:00:00:000 /a\n#regional 1 2\n", {{0, 0, "/a"}}, 0}, // another comment
        {"0 00:00:00:000 /a\nnonsense\n#region 1 2\n", {{0, 0, "/a"}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const Read r = read(c.body);
        EXPECT_EQ(r.lines, c.lines);
        // The count is checked apart from the lines, since a silently dropped region line would
        // leave the same lines as a counted one.
        EXPECT_EQ(r.unreadable, c.unreadable);
    }
}
