#pragma once
// A recorded list of drawing operations. A view records into a picture between BeginPicture
// and EndPicture (drawing nothing meanwhile) and replays it with DrawPicture, offset to a point,
// with its own drawing state restored afterwards. Bitmaps are copied when recorded.

#include "platform/support/SupportDefs.h"

#include <functional>
#include <vector>

class BView;

class BPicture {
public:
    BPicture() = default;
    BPicture(const BPicture& other) = default;
    BPicture& operator=(const BPicture& other) = default;

    int32 CountOps() const { return int32(ops.size()); }

private:
    friend class BView;
    using Op = std::function<void(BView& view)>;
    std::vector<Op> ops;
};
