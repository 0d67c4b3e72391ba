#pragma once
// A message: a `what` code plus named, typed fields, each holding one or more values.
//
// Every value is kept as its own bytes, so a copy of a message is independent of the original
// and nested messages are stored in their flattened form. Lookups answer a status:
// B_NAME_NOT_FOUND for a missing field, B_BAD_TYPE for a field of another type, B_BAD_INDEX
// for an index past the field's values, B_BAD_VALUE for a null argument.

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/Point.h"
#include "platform/interface/Rect.h"
#include "platform/support/SupportDefs.h"
#include "platform/support/TypeConstants.h"

struct entry_ref;
class BHandler;
class BMessenger;

class BMessage
{
public:
    uint32 what = 0;

    BMessage() = default;
    explicit BMessage(uint32 what) : what(what) {}
    BMessage(const BMessage& other) = default;
    BMessage(BMessage&& other) noexcept = default;
    BMessage& operator=(const BMessage& other) = default;
    BMessage& operator=(BMessage&& other) noexcept = default;
    ~BMessage() = default;

    // Fields. `type` B_ANY_TYPE matches every type in lookups (GetInfo, CountNames, FindData).
    status_t GetInfo(const char* name, type_code* type, int32* count = nullptr) const;
    // The index-th field of `type` (in the order fields were added); `name` points into the
    // message and stays valid until the field is removed.
    status_t GetInfo(type_code type, int32 index, const char** name, type_code* type_found,
                     int32* count = nullptr) const;
    status_t GetInfo(type_code type, int32 index, char** name, type_code* type_found,
                     int32* count = nullptr) const;
    int32 CountNames(type_code type) const;
    bool IsEmpty() const;
    status_t RemoveName(const char* name);
    status_t RemoveData(const char* name, int32 index = 0); // the last value removes the field
    void MakeEmpty();                                       // clears fields and drop state

    // Raw data. Adding to an existing field of another type answers B_BAD_TYPE.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t num_bytes);
    status_t FindData(const char* name, type_code type, const void** data,
                      ssize_t* num_bytes) const;
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
                      ssize_t* num_bytes) const;
    status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t num_bytes);
    status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
                         ssize_t num_bytes);
    bool HasData(const char* name, type_code type, int32 index = 0) const;

#define DOLMETS_MESSAGE_FIELD(Kind, T)                                                             \
    status_t Add##Kind(const char* name, T value);                                                 \
    status_t Find##Kind(const char* name, T* value) const;                                         \
    status_t Find##Kind(const char* name, int32 index, T* value) const;                            \
    status_t Replace##Kind(const char* name, T value);                                             \
    status_t Replace##Kind(const char* name, int32 index, T value);                                \
    bool Has##Kind(const char* name, int32 index = 0) const;

    DOLMETS_MESSAGE_FIELD(Int8, int8)
    DOLMETS_MESSAGE_FIELD(Int16, int16)
    DOLMETS_MESSAGE_FIELD(Int32, int32)
    DOLMETS_MESSAGE_FIELD(Int64, int64)
    DOLMETS_MESSAGE_FIELD(Bool, bool)
    DOLMETS_MESSAGE_FIELD(Float, float)
    DOLMETS_MESSAGE_FIELD(Double, double)
    DOLMETS_MESSAGE_FIELD(Point, BPoint)
    DOLMETS_MESSAGE_FIELD(Rect, BRect)
    DOLMETS_MESSAGE_FIELD(Color, rgb_color) // B_RGB_COLOR_TYPE: red, green, blue, alpha bytes
#undef DOLMETS_MESSAGE_FIELD

    // Pointers travel as their value; the message never owns what they point to.
    status_t AddPointer(const char* name, const void* pointer);
    status_t FindPointer(const char* name, void** pointer) const;
    status_t FindPointer(const char* name, int32 index, void** pointer) const;
    status_t ReplacePointer(const char* name, const void* pointer);
    status_t ReplacePointer(const char* name, int32 index, const void* pointer);
    bool HasPointer(const char* name, int32 index = 0) const;

    // Strings (B_STRING_TYPE), stored with their terminating zero. A found `const char*`
    // points into the message and stays valid until that value is replaced or removed.
    status_t AddString(const char* name, const char* string);
    status_t AddString(const char* name, const std::string& string);
    status_t FindString(const char* name, const char** string) const;
    status_t FindString(const char* name, int32 index, const char** string) const;
    status_t FindString(const char* name, std::string* string) const;
    status_t FindString(const char* name, int32 index, std::string* string) const;
    status_t ReplaceString(const char* name, const char* string);
    status_t ReplaceString(const char* name, int32 index, const char* string);
    status_t ReplaceString(const char* name, const std::string& string);
    status_t ReplaceString(const char* name, int32 index, const std::string& string);
    bool HasString(const char* name, int32 index = 0) const;

    // Entry refs (B_REF_TYPE).
    status_t AddRef(const char* name, const entry_ref* ref);
    status_t FindRef(const char* name, entry_ref* ref) const;
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    status_t ReplaceRef(const char* name, const entry_ref* ref);
    status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
    bool HasRef(const char* name, int32 index = 0) const;

    // Nested messages (B_MESSAGE_TYPE), copied in and out.
    status_t AddMessage(const char* name, const BMessage* message);
    status_t FindMessage(const char* name, BMessage* message) const;
    status_t FindMessage(const char* name, int32 index, BMessage* message) const;
    status_t ReplaceMessage(const char* name, const BMessage* message);
    status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
    bool HasMessage(const char* name, int32 index = 0) const;

    // A readable dump of `what` and every field with its type and values, to standard output.
    void PrintToStream() const;

    // Drag and drop. Whoever delivers a drop marks the message with MarkDropped: it then
    // carries the drop point (screen coordinates) in the BPoint field "_drop_point_", and
    // `offset` is where in the dragged image the pointer held it.
    void MarkDropped(BPoint drop_point, BPoint offset = B_ORIGIN);
    bool WasDropped() const
    {
        return was_dropped_;
    }
    BPoint DropPoint(BPoint* offset = nullptr) const; // B_ORIGIN when not dropped

    // Where a reply should go: the `reply_to` handler named when the message was posted.
    BMessenger ReturnAddress() const;

    // A self-contained byte form (what, drop state and every field), for nesting and for
    // passing a message between processes. Unflatten rejects malformed input with B_BAD_DATA
    // and leaves the message empty.
    ssize_t FlattenedSize() const;
    status_t Flatten(char* buffer, ssize_t size) const;
    status_t Unflatten(const char* buffer, ssize_t size);

private:
    friend class BLooper;
    friend class BMessenger;

    struct Field
    {
        std::string name;
        type_code type;
        std::vector<std::vector<uint8>> values;
    };

    const Field* FindField(const char* name) const;
    Field* FindField(const char* name);
    status_t LookUp(const char* name, type_code type, int32 index,
                    const std::vector<uint8>** value) const;
    status_t AddBytes(const char* name, type_code type, std::vector<uint8> bytes);
    status_t ReplaceBytes(const char* name, type_code type, int32 index, std::vector<uint8> bytes);
    template <typename T> status_t AddValue(const char* name, type_code type, const T& value);
    template <typename T>
    status_t FindValue(const char* name, type_code type, int32 index, T* value) const;
    template <typename T>
    status_t ReplaceValue(const char* name, type_code type, int32 index, const T& value);
    void SetReplyTo(const BHandler* reply_to); // null: no reply address
    size_t WriteFlat(char* buffer) const;      // null buffer: only the size
    void PrintTo(std::string& out, int depth) const;

    std::vector<Field> fields_;
    bool was_dropped_ = false;
    BPoint drop_offset_;
    int32 reply_handler_token_ = -1; // set by the looper that queued the message
    int32 reply_looper_token_ = -1;
};
