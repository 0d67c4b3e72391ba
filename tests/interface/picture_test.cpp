/*
 * Tests recording a view's drawing calls into a BPicture between BeginPicture and EndPicture, then
 * replaying them with DrawPicture. Each replay is checked by counting pixels of one colour in the
 * recorded rectangle moved by the offset given to DrawPicture.
 */
#include "platform/interface/Bitmap.h"
#include "platform/interface/Picture.h"
#include "tests/interface/canvas.h"

#include <gtest/gtest.h>

TEST(Picture, RecordsWithoutDrawingAndReplaysAtAnOffset)
{
    Canvas c;
    BPicture picture;
    c.view->SetHighColor(kBlue);
    c.view->BeginPicture(&picture);
    c.view->SetHighColor(kRed);
    c.view->FillRect(BRect(0, 0, 3, 3));
    c.view->SetHighColor(kBlack);
    c.view->StrokeLine(BPoint(0, 5), BPoint(9, 5));
    c.view->BeginLineArray(1);
    c.view->AddLine(BPoint(0, 7), BPoint(4, 7), kRed);
    c.view->EndLineArray();
    EXPECT_EQ(c.view->EndPicture(), &picture);
    EXPECT_EQ(c.Count(kWhite), 100 * 80); // nothing drawn while recording
    EXPECT_EQ(c.view->HighColor(), kBlue); // state changes were recorded, not made

    c.view->DrawPicture(&picture, BPoint(20, 30));
    // Rectangle edges are inclusive: 0 to 3 is four pixels each way, so 4 x 4 = 16, moved by (20,
    // 30).
    EXPECT_EQ(c.Count(kRed, BRect(20, 30, 23, 33)), 16);
    EXPECT_EQ(c.Count(kBlack, BRect(20, 35, 29, 35)), 10);
    EXPECT_EQ(c.Count(kRed, BRect(20, 37, 24, 37)), 5);
    // Counting over the whole canvas catches replayed pixels that land outside the three
    // rectangles above.
    EXPECT_EQ(c.Count(kRed) + c.Count(kBlack), 16 + 10 + 5);
    EXPECT_EQ(c.view->HighColor(), kBlue); // replay leaves the view's state as it was

    BPicture copy(picture); // pictures are values
    c.view->DrawPicture(&copy, BPoint(60, 0));
    EXPECT_EQ(c.Count(kRed, BRect(60, 0, 63, 3)), 16);
}

TEST(Picture, BitmapsAreCopiedWhenRecorded)
{
    Canvas c;
    BBitmap bitmap(BRect(0, 0, 1, 1), B_CMAP8);
    uint8 black[4] = {0, 0, 0, 0};
    bitmap.SetBits(black, 4, 0, B_CMAP8);
    BPicture first, second;
    c.view->BeginPicture(&first);
    c.view->DrawBitmap(&bitmap, BPoint(0, 0));
    c.view->EndPicture();
    // The same bitmap changes between the recordings. If a picture only referred to it, the first
    // replay would come out grey as well.
    uint8 grey[4] = {23, 23, 23, 23};
    bitmap.SetBits(grey, 4, 0, B_CMAP8);
    c.view->BeginPicture(&second);
    c.view->DrawBitmap(&bitmap, BPoint(0, 0));
    c.view->EndPicture();

    c.view->DrawPicture(&first, BPoint(10, 10));
    c.view->DrawPicture(&second, BPoint(20, 10));
    EXPECT_EQ(c.Count(kBlack, BRect(10, 10, 11, 11)), 4);
    EXPECT_EQ(c.Count(rgb_color{216, 216, 216, 255}, BRect(20, 10, 21, 11)), 4);

    // A picture drawn into a picture keeps its own offset.
    BPicture outer;
    c.view->BeginPicture(&outer);
    c.view->DrawPicture(&first, BPoint(5, 5));
    c.view->EndPicture();
    c.view->DrawPicture(&outer, BPoint(40, 40));
    // The offsets add up: 40 from the outer replay plus 5 recorded inside it puts the 2 x 2 bitmap
    // at 45.
    EXPECT_EQ(c.Count(kBlack, BRect(45, 45, 46, 46)), 4);
}
