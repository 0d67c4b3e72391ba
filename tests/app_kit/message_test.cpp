/*
 * Tests BMessage as a container of named, typed fields, each holding one or more values, and as a
 * flat byte buffer. The field tests add values, read them back and compare both the value and the
 * status code, covering lookup errors, replacing, removing and copying. The flatten tests write a
 * message into a buffer and read it into another one, then feed in damaged buffers and expect an
 * error. A drop mark is part of a message's state and is followed through copying, clearing and
 * flattening.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/storage/Entry.h"

namespace {

TEST(MessageFields, EveryTypeRoundTrips)
{
    BMessage m(DOLMETS_FOURCC('t', 'e', 's', 't'));
    const entry_ref ref("/tmp/sounds", "drum.aiff");
    const rgb_color color{10, 20, 30, 40};
    int marker = 0;
    ASSERT_EQ(m.AddInt8("i8", -8), B_OK);
    ASSERT_EQ(m.AddInt16("i16", -1600), B_OK);
    ASSERT_EQ(m.AddInt32("i32", -320000), B_OK);
    // -(2^40) does not fit in 32 bits, so a value cut down on the way would show.
    ASSERT_EQ(m.AddInt64("i64", -(int64(1) << 40)), B_OK);
    ASSERT_EQ(m.AddBool("b", true), B_OK);
    ASSERT_EQ(m.AddFloat("f", 1.5f), B_OK);
    ASSERT_EQ(m.AddDouble("d", -2.25), B_OK);
    ASSERT_EQ(m.AddString("s", "hello"), B_OK);
    // Nine bytes with a zero after "with". Code that stopped at the first zero would give back
    // four characters.
    ASSERT_EQ(m.AddString("std", std::string("with\0zero", 9)), B_OK);
    // Only the address is stored, so the lookup must return the same pointer and not a copy of
    // marker.
    ASSERT_EQ(m.AddPointer("p", &marker), B_OK);
    ASSERT_EQ(m.AddRef("refs", &ref), B_OK);
    ASSERT_EQ(m.AddPoint("pt", BPoint(3, -4)), B_OK);
    ASSERT_EQ(m.AddRect("r", BRect(1, 2, 21, 22)), B_OK);
    ASSERT_EQ(m.AddData("RGBColor", B_RGB_COLOR_TYPE, &color, sizeof(color)), B_OK);

    // The outputs start with values other than the expected ones, so a lookup that reports B_OK
    // without writing still fails.
    int8 i8 = 0;
    int16 i16 = 0;
    int32 i32 = 0;
    int64 i64 = 0;
    bool b = false;
    float f = 0;
    double d = 0;
    const char* s = nullptr;
    std::string str;
    void* p = nullptr;
    entry_ref found_ref;
    BPoint pt;
    BRect r;
    rgb_color c{};
    EXPECT_EQ(m.FindInt8("i8", &i8), B_OK);
    EXPECT_EQ(i8, -8);
    EXPECT_EQ(m.FindInt16("i16", &i16), B_OK);
    EXPECT_EQ(i16, -1600);
    EXPECT_EQ(m.FindInt32("i32", &i32), B_OK);
    EXPECT_EQ(i32, -320000);
    EXPECT_EQ(m.FindInt64("i64", &i64), B_OK);
    EXPECT_EQ(i64, -(int64(1) << 40));
    EXPECT_EQ(m.FindBool("b", &b), B_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(m.FindFloat("f", &f), B_OK);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(m.FindDouble("d", &d), B_OK);
    EXPECT_EQ(d, -2.25);
    EXPECT_EQ(m.FindString("s", &s), B_OK);
    EXPECT_STREQ(s, "hello");
    EXPECT_EQ(m.FindString("std", &str), B_OK);
    EXPECT_EQ(str, std::string("with\0zero", 9));
    EXPECT_EQ(m.FindPointer("p", &p), B_OK);
    EXPECT_EQ(p, &marker);
    EXPECT_EQ(m.FindRef("refs", &found_ref), B_OK);
    EXPECT_EQ(found_ref, ref);
    EXPECT_EQ(m.FindPoint("pt", &pt), B_OK);
    EXPECT_EQ(pt, BPoint(3, -4));
    EXPECT_EQ(m.FindRect("r", &r), B_OK);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.bottom, 22);
    EXPECT_EQ(m.FindColor("RGBColor", &c), B_OK);
    EXPECT_EQ(c, color);

    // Raw access sees the same bytes under the field's type.
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(m.FindData("RGBColor", B_RGB_COLOR_TYPE, &data, &size), B_OK);
    // A colour is four one-byte channels, so the whole struct can be compared as raw bytes.
    ASSERT_EQ(size, 4);
    EXPECT_EQ(std::memcmp(data, &color, 4), 0);
    // B_ANY_TYPE matches whatever type the field has; the size of 4 shows that the int32 was
    // found.
    ASSERT_EQ(m.FindData("i32", B_ANY_TYPE, &data, &size), B_OK);
    EXPECT_EQ(size, 4);
    // One for each of the 14 names added above.
    EXPECT_EQ(m.CountNames(B_ANY_TYPE), 14);
}

TEST(MessageFields, SeveralValuesPerFieldKeepTheirOrder)
{
    BMessage m;
    const std::vector<entry_ref> refs = {{"/a", "one"}, {"/b", "two"}, {"/c", "three"}};
    // Adding under a name that already exists appends another value to that field and leaves the
    // earlier ones alone.
    for (const entry_ref& ref : refs)
        ASSERT_EQ(m.AddRef("refs", &ref), B_OK);
    for (int32 i = 0; i < 5; i++)
        ASSERT_EQ(m.AddInt32("n", i * 10), B_OK);

    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(m.GetInfo("refs", &type, &count), B_OK);
    EXPECT_EQ(type, B_REF_TYPE);
    EXPECT_EQ(count, 3);
    for (int32 i = 0; i < 3; i++) {
        entry_ref ref;
        ASSERT_EQ(m.FindRef("refs", i, &ref), B_OK);
        EXPECT_EQ(ref, refs[size_t(i)]);
    }
    for (int32 i = 0; i < 5; i++) {
        int32 value = -1;
        ASSERT_EQ(m.FindInt32("n", i, &value), B_OK);
        EXPECT_EQ(value, i * 10);
    }
    // Five values have the indexes 0 to 4, so 5 is the first one past the end.
    EXPECT_TRUE(m.HasInt32("n", 4));
    EXPECT_FALSE(m.HasInt32("n", 5));
}

TEST(MessageFields, FailedLookupsAnswerTheirReason)
{
    BMessage m;
    m.AddInt32("id", 7);
    m.AddString("name", "x");
    // One failing call per row: a label for the trace, the status it returned and the status it
    // should return.
    struct Case
    {
        const char* what;
        status_t got;
        status_t expected;
    };
    int32 i32 = 99;
    float f = 0;
    const char* s = nullptr;
    entry_ref ref;
    BMessage nested;
    const void* data = nullptr;
    // The calls run from top to bottom while this list is built, before the first comparison, and
    // all on the same message. That works only because a refused add or replace leaves the message
    // as it was: "id" stays an int32 with a single value, so index 1 is already out of range.
    for (const Case& c : {
             Case{"missing field", m.FindInt32("nope", &i32), B_NAME_NOT_FOUND},
             Case{"wrong type", m.FindFloat("id", &f), B_BAD_TYPE},
             Case{"string as int", m.FindInt32("name", &i32), B_BAD_TYPE},
             Case{"ref from string", m.FindRef("name", &ref), B_BAD_TYPE},
             Case{"index past values", m.FindInt32("id", 1, &i32), B_BAD_INDEX},
             Case{"negative index", m.FindInt32("id", -1, &i32), B_BAD_INDEX},
             Case{"string index past", m.FindString("name", 1, &s), B_BAD_INDEX},
             Case{"message missing", m.FindMessage("sub", &nested), B_NAME_NOT_FOUND},
             Case{"null name", m.FindInt32(nullptr, &i32), B_BAD_VALUE},
             Case{"null out", m.FindInt32("id", static_cast<int32*>(nullptr)), B_BAD_VALUE},
             Case{"data of other type", m.FindData("id", B_STRING_TYPE, &data, nullptr),
                  B_BAD_TYPE},
             Case{"add of other type", m.AddFloat("id", 1.0f), B_BAD_TYPE},
             Case{"replace missing", m.ReplaceInt32("nope", 1), B_NAME_NOT_FOUND},
             Case{"replace wrong type", m.ReplaceFloat("id", 1.0f), B_BAD_TYPE},
             Case{"replace past values", m.ReplaceInt32("id", 3, 1), B_BAD_INDEX},
             Case{"null string", m.AddString("t", static_cast<const char*>(nullptr)), B_BAD_VALUE},
             Case{"null ref", m.AddRef("r", nullptr), B_BAD_VALUE},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    // Several rows above pass this same variable to calls that fail, for a missing field, a wrong
    // type or a bad index.
    EXPECT_EQ(i32, 99) << "a failed lookup must not change its output";
    // Raw data put under a typed code with the wrong size is refused, not over-read.
    const char three[3] = {1, 2, 3};
    // AddData takes the three bytes under the int32 code without complaint. The size is checked on
    // reading, where an int32 needs four.
    ASSERT_EQ(m.AddData("odd", B_INT32_TYPE, three, 3), B_OK);
    EXPECT_EQ(m.FindInt32("odd", &i32), B_BAD_DATA);
    // No zero byte at the end, so handing this out as a C string would let the caller read past
    // it.
    const char unterminated[2] = {'a', 'b'};
    ASSERT_EQ(m.AddData("raw", B_STRING_TYPE, unterminated, 2), B_OK);
    EXPECT_EQ(m.FindString("raw", &s), B_BAD_DATA);
}

TEST(MessageFields, ReplaceChangesOnlyTheNamedValue)
{
    BMessage m;
    m.AddFloat("s", 1.0f);
    m.AddFloat("s", 2.0f);
    m.AddString("name", "old");
    const entry_ref first("/x", "a"), second("/y", "b");
    m.AddRef("refs", &first);

    // The index picks the second value; the calls without an index replace the first.
    ASSERT_EQ(m.ReplaceFloat("s", 1, 5.0f), B_OK);
    // The new text has 23 characters against 3, so the stored value has to grow. The raw data
    // below grows from 2 to 3 bytes for the same reason.
    ASSERT_EQ(m.ReplaceString("name", "a much longer new value"), B_OK);
    ASSERT_EQ(m.ReplaceRef("refs", &second), B_OK);
    const uint8 bytes[2] = {9, 8};
    ASSERT_EQ(m.AddData("raw", B_RAW_TYPE, bytes, 2), B_OK);
    const uint8 more[3] = {7, 6, 5};
    ASSERT_EQ(m.ReplaceData("raw", B_RAW_TYPE, more, 3), B_OK);

    // The statuses of these lookups are not checked. They need not be, because a failed one leaves
    // the old content, 0 and later 1.0, which differs from what is expected.
    float f = 0;
    m.FindFloat("s", 0, &f);
    EXPECT_EQ(f, 1.0f);
    m.FindFloat("s", 1, &f);
    EXPECT_EQ(f, 5.0f);
    std::string name;
    m.FindString("name", &name);
    EXPECT_EQ(name, "a much longer new value");
    entry_ref ref;
    m.FindRef("refs", &ref);
    EXPECT_EQ(ref, second);
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(m.FindData("raw", B_RAW_TYPE, &data, &size), B_OK);
    ASSERT_EQ(size, 3);
    EXPECT_EQ(std::memcmp(data, more, 3), 0);
}

TEST(MessageFields, GetInfoByTypeAndIndexAndCountNames)
{
    BMessage m;
    m.AddInt32("a", 1);
    m.AddString("b", "x");
    m.AddInt32("c", 2);
    m.AddInt32("c", 3);

    // Counts fields, not values: "a" and "c" make 2, although three int32 values are stored.
    EXPECT_EQ(m.CountNames(B_INT32_TYPE), 2);
    EXPECT_EQ(m.CountNames(B_STRING_TYPE), 1);
    EXPECT_EQ(m.CountNames(B_REF_TYPE), 0);
    EXPECT_EQ(m.CountNames(B_ANY_TYPE), 3);

    const char* name = nullptr;
    type_code type = 0;
    int32 count = 0;
    // The index runs over the fields of the given type only, so 1 skips the string "b" and gives
    // "c". With B_ANY_TYPE below, the same index gives "b".
    ASSERT_EQ(m.GetInfo(B_INT32_TYPE, 1, &name, &type, &count), B_OK);
    EXPECT_STREQ(name, "c");
    EXPECT_EQ(type, B_INT32_TYPE);
    EXPECT_EQ(count, 2);
    char* mutable_name = nullptr;
    ASSERT_EQ(m.GetInfo(B_ANY_TYPE, 1, &mutable_name, &type, &count), B_OK);
    EXPECT_STREQ(mutable_name, "b");
    EXPECT_EQ(type, B_STRING_TYPE);
    // An index past the last field of a type that is present is B_BAD_INDEX, while a type that no
    // field has is B_BAD_TYPE, even at index 0.
    EXPECT_EQ(m.GetInfo(B_INT32_TYPE, 2, &name, &type, &count), B_BAD_INDEX);
    EXPECT_EQ(m.GetInfo(B_REF_TYPE, 0, &name, &type, &count), B_BAD_TYPE);
    EXPECT_EQ(m.GetInfo("zzz", &type, &count), B_NAME_NOT_FOUND);
}

TEST(MessageFields, RemoveAndMakeEmpty)
{
    BMessage m(5);
    m.AddInt32("n", 1);
    m.AddInt32("n", 2);
    m.AddInt32("n", 3);
    m.AddBool("flag", true);

    // Removing the middle value closes the gap: 1, 2, 3 becomes 1, 3. Index 1 then holds 3, and
    // index 2 no longer exists.
    ASSERT_EQ(m.RemoveData("n", 1), B_OK);
    int32 value = 0;
    m.FindInt32("n", 1, &value);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(m.RemoveData("n", 2), B_BAD_INDEX);
    // The same index twice, because the remaining value moves down to 0 after the first removal.
    ASSERT_EQ(m.RemoveData("n", 0), B_OK);
    ASSERT_EQ(m.RemoveData("n", 0), B_OK);
    EXPECT_FALSE(m.HasInt32("n")) << "removing the last value removes the field";
    EXPECT_EQ(m.RemoveName("n"), B_NAME_NOT_FOUND);
    // "flag" is still there, so the message becomes empty only after the next removal.
    EXPECT_FALSE(m.IsEmpty());
    ASSERT_EQ(m.RemoveName("flag"), B_OK);
    EXPECT_TRUE(m.IsEmpty());

    m.AddInt32("again", 1);
    m.MarkDropped(BPoint(1, 1));
    // Clears the fields and the drop mark but keeps what, which is still the 5 given at the start.
    m.MakeEmpty();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_FALSE(m.WasDropped());
    EXPECT_EQ(m.what, 5u);
}

TEST(MessageFields, NestedMessagesAndCopiesAreIndependent)
{
    BMessage inner(DOLMETS_FOURCC('i', 'n', 'n', 'r'));
    inner.AddString("name", "inside");
    inner.AddInt32("id", 3);
    BMessage outer(DOLMETS_FOURCC('o', 'u', 't', 'r'));
    ASSERT_EQ(outer.AddMessage("sub", &inner), B_OK);
    inner.ReplaceInt32("id", 4); // the stored copy must not follow

    // Copy construction and assignment are separate paths, so both are made from the same message
    // and checked by one loop.
    BMessage copy(outer);
    BMessage assigned;
    assigned = outer;
    // The original changes only after the copies exist. A copy that shared its fields would show
    // "later" or the replaced "sub".
    outer.AddInt32("later", 1);
    BMessage replacement(DOLMETS_FOURCC('r', 'e', 'p', 'l'));
    outer.ReplaceMessage("sub", &replacement);

    for (const BMessage* m : {&copy, &assigned}) {
        EXPECT_EQ(m->what, (DOLMETS_FOURCC('o', 'u', 't', 'r')));
        EXPECT_FALSE(m->HasInt32("later"));
        BMessage found;
        ASSERT_EQ(m->FindMessage("sub", &found), B_OK);
        EXPECT_EQ(found.what, (DOLMETS_FOURCC('i', 'n', 'n', 'r')));
        int32 id = 0;
        EXPECT_EQ(found.FindInt32("id", &id), B_OK);
        // 3 and not 4: the value from the moment when inner was added to outer.
        EXPECT_EQ(id, 3);
        std::string name;
        EXPECT_EQ(found.FindString("name", &name), B_OK);
        EXPECT_EQ(name, "inside");
    }
    BMessage found;
    ASSERT_EQ(outer.FindMessage("sub", &found), B_OK);
    EXPECT_EQ(found.what, (DOLMETS_FOURCC('r', 'e', 'p', 'l')));
    // The replacement has no fields, so nothing of the earlier nested message may be left over.
    EXPECT_TRUE(found.IsEmpty());
}

TEST(MessageFields, DropStateTravelsWithCopies)
{
    BMessage plain(B_SIMPLE_DATA);
    EXPECT_FALSE(plain.WasDropped());
    // A message that was never dropped answers with the origin, so WasDropped is what tells it
    // apart from a drop at (0, 0).
    EXPECT_EQ(plain.DropPoint(), B_ORIGIN);

    BMessage drop(plain);
    drop.MarkDropped(BPoint(120, 45), BPoint(3, 4));
    drop.MarkDropped(BPoint(121, 46), BPoint(5, 6)); // a second mark replaces the first
    const BMessage copy(drop);
    BPoint offset;
    // Read from a copy of the marked message, so the mark, the point and the offset must all have
    // been copied.
    EXPECT_TRUE(copy.WasDropped());
    EXPECT_EQ(copy.DropPoint(&offset), BPoint(121, 46));
    EXPECT_EQ(offset, BPoint(5, 6));
    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(copy.GetInfo("_drop_point_", &type, &count), B_OK);
    EXPECT_EQ(type, B_POINT_TYPE);
    // The drop point is also an ordinary field. Marking twice must leave one value there, where a
    // plain add would have left two.
    EXPECT_EQ(count, 1);
}

TEST(MessageFlatten, RoundTripKeepsEverything)
{
    BMessage m(DOLMETS_FOURCC('f', 'l', 'a', 't'));
    const entry_ref ref("/dir", "file.wav");
    m.AddRef("refs", &ref);
    m.AddFloat("time", -1.0f);
    m.AddFloat("time", 2.5f);
    BMessage inner(7);
    inner.AddBool("active", true);
    m.AddMessage("sub", &inner);
    m.MarkDropped(BPoint(9, 8));

    std::vector<char> bytes(size_t(m.FlattenedSize()));
    ASSERT_EQ(m.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
    // One byte too few is refused. The same buffer is unflattened next, so the refused call must
    // also leave the good bytes as they are.
    EXPECT_EQ(m.Flatten(bytes.data(), ssize_t(bytes.size()) - 1), B_NO_MEMORY);
    BMessage back;
    ASSERT_EQ(back.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK);
    EXPECT_EQ(back.what, (DOLMETS_FOURCC('f', 'l', 'a', 't')));
    EXPECT_TRUE(back.WasDropped());
    EXPECT_EQ(back.DropPoint(), BPoint(9, 8));
    entry_ref found;
    EXPECT_EQ(back.FindRef("refs", &found), B_OK);
    EXPECT_EQ(found, ref);
    float t = 0;
    // Index 1 of "time", which shows that several values of one field survive in order.
    EXPECT_EQ(back.FindFloat("time", 1, &t), B_OK);
    EXPECT_EQ(t, 2.5f);
    BMessage sub;
    ASSERT_EQ(back.FindMessage("sub", &sub), B_OK);
    bool active = false;
    EXPECT_EQ(sub.FindBool("active", &active), B_OK);
    EXPECT_TRUE(active);
}

TEST(MessageFlatten, MalformedInputIsRejected)
{
    BMessage m(DOLMETS_FOURCC('f', 'l', 'a', 't'));
    m.AddString("name", "value");
    m.AddInt32("id", 1);
    std::vector<char> bytes(size_t(m.FlattenedSize()));
    ASSERT_EQ(m.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);

    BMessage back;
    // Every truncation fails cleanly.
    for (size_t length = 0; length < bytes.size(); length++) {
        // Names the length that failed. The loop starts with an empty buffer and ends one byte
        // short of the full one.
        SCOPED_TRACE(length);
        EXPECT_EQ(back.Unflatten(bytes.data(), ssize_t(length)), B_BAD_DATA);
        EXPECT_TRUE(back.IsEmpty());
    }
    // A value size claiming more than the buffer holds.
    std::vector<char> corrupt = bytes;
    const uint32 huge = 0x7fffffff;
    // Overwrites four bytes and leaves the last four, the room an int32 takes. "id" was added
    // last, so the bytes in front of its value are the ones hit.
    std::memcpy(corrupt.data() + corrupt.size() - 8, &huge, 4);
    EXPECT_EQ(back.Unflatten(corrupt.data(), ssize_t(corrupt.size())), B_BAD_DATA);
    // Starts again from the good bytes, so the changed first byte is the only damage in this case.
    corrupt = bytes;
    corrupt[0] ^= 0x55; // the magic
    EXPECT_EQ(back.Unflatten(corrupt.data(), ssize_t(corrupt.size())), B_BAD_DATA);
    // A null buffer is a wrong argument and gets B_BAD_VALUE, whatever length is passed with it;
    // bad content gets B_BAD_DATA.
    EXPECT_EQ(back.Unflatten(nullptr, 10), B_BAD_VALUE);
    // A nested message field holding garbage is reported, not trusted.
    BMessage holder;
    // As with the odd int32 earlier, AddData does not look at the content. The error appears only
    // when FindMessage tries to read the four bytes as a message.
    holder.AddData("sub", B_MESSAGE_TYPE, "junk", 4);
    BMessage sub;
    EXPECT_EQ(holder.FindMessage("sub", &sub), B_BAD_DATA);
}

} // namespace
