/*
 * Keeps a message's data as a list of named fields, each with one type code and its values as raw
 * bytes. Adding and replacing turn a value into bytes and end in AddBytes or ReplaceBytes; the
 * Find and Has methods end in LookUp, so name, type and index are checked in few places. Strings
 * are stored with a closing zero, refs as two such strings, nested messages flattened, and the
 * other typed values as they lie in memory. Pointers answered by FindData and FindString lead into
 * the stored bytes, so they hold at most until that value is replaced or removed.
 */
#include "platform/app/Message.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/app/Handler.h"
#include "platform/app/Looper.h"
#include "platform/app/Messenger.h"
#include "platform/storage/Entry.h"

namespace {

// The drop point is kept as an ordinary field, so it is counted by CountNames and makes IsEmpty
// false.
constexpr char kDropPointField[] = "_drop_point_";

// Copies the object's memory as it is, so T must be trivially copyable. An int32 of 258 becomes
// four bytes in the machine's order: 2, 1, 0, 0 on a little-endian one.
template <typename T> std::vector<uint8> bytes_of(const T& value)
{
    std::vector<uint8> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// The length excludes the closing zero, which is added here: "abc" with length 3 gives 4 bytes,
// and an empty string gives 1. Zero bytes within the length are kept.
std::vector<uint8> string_bytes(const char* string, size_t length)
{
    std::vector<uint8> bytes(string, string + length);
    bytes.push_back(0);
    return bytes;
}

// "directory\0name\0"
std::vector<uint8> ref_bytes(const entry_ref& ref)
{
    // Directory "/tmp" and name "a" give 4 + 1 + 1 + 1 = 7 bytes.
    std::vector<uint8> bytes(ref.directory.begin(), ref.directory.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), ref.name.begin(), ref.name.end());
    bytes.push_back(0);
    return bytes;
}

bool ref_from_bytes(const std::vector<uint8>& bytes, entry_ref* ref)
{
    const auto first_zero = std::find(bytes.begin(), bytes.end(), uint8(0));
    if (first_zero == bytes.end() || bytes.back() != 0)
        return false;
    ref->directory.assign(bytes.begin(), first_zero);
    ref->name.assign(first_zero + 1, bytes.end() - 1);
    // A further zero inside the name is refused; ref has already been overwritten by then.
    return ref->name.find('\0') == std::string::npos;
}

std::vector<uint8> flattened(const BMessage& message)
{
    // Flatten writes into memory its caller provides, so the buffer gets its full size first.
    std::vector<uint8> bytes(size_t(message.FlattenedSize()));
    message.Flatten(reinterpret_cast<char*>(bytes.data()), ssize_t(bytes.size()));
    return bytes;
}

} // namespace

// --- Fields -------------------------------------------------------------------------------

const BMessage::Field* BMessage::FindField(const char* name) const
{
    if (!name)
        return nullptr;
    // AddBytes keeps one field per name, so the first match is enough.
    for (const Field& field : fields_) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

BMessage::Field* BMessage::FindField(const char* name)
{
    // Casting const away is allowed because the field belongs to this non-const message.
    return const_cast<Field*>(std::as_const(*this).FindField(name));
}

// The shared check behind reading. It reports the first failure in the order null name, missing
// name, wrong type, bad index, and sets *value on B_OK only. B_ANY_TYPE accepts a field of
// whatever type.
status_t BMessage::LookUp(const char* name, type_code type, int32 index,
                          const std::vector<uint8>** value) const
{
    if (!name)
        return B_BAD_VALUE;
    const Field* field = FindField(name);
    if (!field)
        return B_NAME_NOT_FOUND;
    if (type != B_ANY_TYPE && field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || size_t(index) >= field->values.size())
        return B_BAD_INDEX;
    *value = &field->values[size_t(index)];
    return B_OK;
}

status_t BMessage::AddBytes(const char* name, type_code type, std::vector<uint8> bytes)
{
    // B_ANY_TYPE is a wildcard for lookups, so it cannot be the type of a stored field.
    if (!name || type == B_ANY_TYPE)
        return B_BAD_VALUE;
    // An existing name gains another value. Adding int32 5 and then 7 under one name gives indices
    // 0 and 1; adding a string under it answers B_BAD_TYPE and changes nothing.
    if (Field* field = FindField(name)) {
        if (field->type != type)
            return B_BAD_TYPE;
        field->values.push_back(std::move(bytes));
        return B_OK;
    }
    fields_.push_back(Field{name, type, {}});
    // Pushed after the field is made so that the bytes are moved; an initializer list would copy
    // them.
    fields_.back().values.push_back(std::move(bytes));
    return B_OK;
}

// Changes a value in place and never creates one: a missing name or index is an error, not an
// addition. The new bytes may differ in length from the old.
status_t BMessage::ReplaceBytes(const char* name, type_code type, int32 index,
                                std::vector<uint8> bytes)
{
    if (!name)
        return B_BAD_VALUE;
    Field* field = FindField(name);
    if (!field)
        return B_NAME_NOT_FOUND;
    // No wildcard here, unlike LookUp: the caller has to name the field's exact type.
    if (field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || size_t(index) >= field->values.size())
        return B_BAD_INDEX;
    field->values[size_t(index)] = std::move(bytes);
    return B_OK;
}

template <typename T> status_t BMessage::AddValue(const char* name, type_code type, const T& value)
{
    return AddBytes(name, type, bytes_of(value));
}

// value is written on B_OK only, so a default the caller put there beforehand survives a failed
// lookup.
template <typename T>
status_t BMessage::FindValue(const char* name, type_code type, int32 index, T* value) const
{
    if (!value)
        return B_BAD_VALUE;
    const std::vector<uint8>* bytes = nullptr;
    const status_t status = LookUp(name, type, index, &bytes);
    if (status != B_OK)
        return status;
    if (bytes->size() != sizeof(T))
        return B_BAD_DATA; // raw data of the wrong size under this type
    std::memcpy(value, bytes->data(), sizeof(T));
    return B_OK;
}

template <typename T>
status_t BMessage::ReplaceValue(const char* name, type_code type, int32 index, const T& value)
{
    return ReplaceBytes(name, type, index, bytes_of(value));
}

status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const
{
    if (!name)
        return B_BAD_VALUE;
    const Field* field = FindField(name);
    if (!field)
        return B_NAME_NOT_FOUND;
    if (type)
        *type = field->type;
    if (count)
        *count = int32(field->values.size());
    return B_OK;
}

status_t BMessage::GetInfo(type_code type, int32 index, const char** name, type_code* type_found,
                           int32* count) const
{
    if (index < 0)
        return B_BAD_INDEX;
    int32 seen = 0;
    for (const Field& field : fields_) {
        if (type != B_ANY_TYPE && field.type != type)
            continue;
        // seen counts just the fields that pass the type filter. With fields a (int32), b (string)
        // and c (int32), asking for int32 at index 1 passes a with seen 0, skips b and stops at c
        // with seen 1.
        if (seen++ != index)
            continue;
        // The name points into the field, so copy it before changing the message's fields.
        if (name)
            *name = field.name.c_str();
        if (type_found)
            *type_found = field.type;
        if (count)
            *count = int32(field.values.size());
        return B_OK;
    }
    // No match at all is B_BAD_TYPE, which is also the answer for an empty message asked with
    // B_ANY_TYPE; an index past the last match is B_BAD_INDEX.
    return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

status_t BMessage::GetInfo(type_code type, int32 index, char** name, type_code* type_found,
                           int32* count) const
{
    const char* found = nullptr;
    const status_t status = GetInfo(type, index, &found, type_found, count);
    // The cast only fits the parameter type. The text still belongs to the message and must be
    // neither written nor freed.
    if (status == B_OK && name)
        *name = const_cast<char*>(found);
    return status;
}

int32 BMessage::CountNames(type_code type) const
{
    int32 count = 0;
    // Counts fields, not values: a name holding three values counts once.
    for (const Field& field : fields_) {
        if (type == B_ANY_TYPE || field.type == type)
            count++;
    }
    return count;
}

bool BMessage::IsEmpty() const
{
    return fields_.empty();
}

status_t BMessage::RemoveName(const char* name)
{
    if (!name)
        return B_BAD_VALUE;
    for (auto it = fields_.begin(); it != fields_.end(); ++it) {
        if (it->name == name) {
            // Removes the name with all its values. Erasing invalidates the iterator, so the loop
            // must not go on.
            fields_.erase(it);
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
    if (!name)
        return B_BAD_VALUE;
    Field* field = FindField(name);
    if (!field)
        return B_NAME_NOT_FOUND;
    if (index < 0 || size_t(index) >= field->values.size())
        return B_BAD_INDEX;
    // Later values move down by one: after removing index 0 of three, the former index 1 is index
    // 0. A loop that removes several should run from the highest index down.
    field->values.erase(field->values.begin() + index);
    // A field does not stay behind without values, so removing the last one also frees the name
    // for another type.
    if (field->values.empty())
        return RemoveName(name);
    return B_OK;
}

void BMessage::MakeEmpty()
{
    fields_.clear();
    // The drop point went with the fields, so the mark and the offset must go too. The what code
    // and the reply tokens are kept.
    was_dropped_ = false;
    drop_offset_ = B_ORIGIN;
}

// --- Raw data -----------------------------------------------------------------------------

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t num_bytes)
{
    // Null data is accepted with a length of zero and stores an empty value, which still counts as
    // one.
    if (num_bytes < 0 || (!data && num_bytes > 0))
        return B_BAD_VALUE;
    const auto* begin = static_cast<const uint8*>(data);
    // The bytes are copied, so the caller's buffer need not outlive the call.
    return AddBytes(name, type, std::vector<uint8>(begin, begin + num_bytes));
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* num_bytes) const
{
    return FindData(name, type, 0, data, num_bytes);
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* num_bytes) const
{
    if (!data)
        return B_BAD_VALUE;
    // An empty value is found with B_OK although its data pointer may be null, so the length
    // decides whether there is anything to read. Passing B_ANY_TYPE gives the raw bytes of
    // whatever type is stored.
    const std::vector<uint8>* bytes = nullptr;
    const status_t status = LookUp(name, type, index, &bytes);
    if (status != B_OK)
        return status;
    *data = bytes->data();
    if (num_bytes)
        *num_bytes = ssize_t(bytes->size());
    return B_OK;
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data,
                               ssize_t num_bytes)
{
    return ReplaceData(name, type, 0, data, num_bytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t num_bytes)
{
    if (num_bytes < 0 || (!data && num_bytes > 0))
        return B_BAD_VALUE;
    const auto* begin = static_cast<const uint8*>(data);
    return ReplaceBytes(name, type, index, std::vector<uint8>(begin, begin + num_bytes));
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
    const std::vector<uint8>* bytes = nullptr;
    // A null name is just false. Size is not checked: for int32 data added raw with 3 bytes,
    // HasInt32 is true while FindInt32 answers B_BAD_DATA.
    return LookUp(name, type, index, &bytes) == B_OK;
}

// --- Typed values -------------------------------------------------------------------------

#define DOLMETS_MESSAGE_FIELD(Kind, T, TYPE)                                                       \
    status_t BMessage::Add##Kind(const char* name, T value)                                        \
    {                                                                                              \
        return AddValue(name, TYPE, value);                                                        \
    }                                                                                              \
    status_t BMessage::Find##Kind(const char* name, T* value) const                                \
    {                                                                                              \
        return FindValue(name, TYPE, 0, value);                                                    \
    }                                                                                              \
    status_t BMessage::Find##Kind(const char* name, int32 index, T* value) const                   \
    {                                                                                              \
        return FindValue(name, TYPE, index, value);                                                \
    }                                                                                              \
    status_t BMessage::Replace##Kind(const char* name, T value)                                    \
    {                                                                                              \
        return ReplaceValue(name, TYPE, 0, value);                                                 \
    }                                                                                              \
    status_t BMessage::Replace##Kind(const char* name, int32 index, T value)                       \
    {                                                                                              \
        return ReplaceValue(name, TYPE, index, value);                                             \
    }                                                                                              \
    bool BMessage::Has##Kind(const char* name, int32 index) const                                  \
    {                                                                                              \
        return HasData(name, TYPE, index);                                                         \
    }

// Each use defines Add and Has for one kind, and Find and Replace both with and without an index;
// without one they mean index 0. The C++ type fixes the size that FindValue insists on, and the
// type code must match exactly. Nothing is converted: FindInt64 on an int32 field answers
// B_BAD_TYPE.
DOLMETS_MESSAGE_FIELD(Int8, int8, B_INT8_TYPE)
DOLMETS_MESSAGE_FIELD(Int16, int16, B_INT16_TYPE)
DOLMETS_MESSAGE_FIELD(Int32, int32, B_INT32_TYPE)
DOLMETS_MESSAGE_FIELD(Int64, int64, B_INT64_TYPE)
DOLMETS_MESSAGE_FIELD(Bool, bool, B_BOOL_TYPE)
DOLMETS_MESSAGE_FIELD(Float, float, B_FLOAT_TYPE)
DOLMETS_MESSAGE_FIELD(Double, double, B_DOUBLE_TYPE)
DOLMETS_MESSAGE_FIELD(Point, BPoint, B_POINT_TYPE)
DOLMETS_MESSAGE_FIELD(Rect, BRect, B_RECT_TYPE)
DOLMETS_MESSAGE_FIELD(Color, rgb_color, B_RGB_COLOR_TYPE)
#undef DOLMETS_MESSAGE_FIELD

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
    // Stores the address, not what it points to, so the message neither owns the object nor keeps
    // it alive.
    return AddValue(name, B_POINTER_TYPE, pointer);
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
    return FindPointer(name, 0, pointer);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
    // Stored from a const void* and read back as a void*, so constness is lost on the way; the
    // receiver has to know whether it may write.
    return FindValue(name, B_POINTER_TYPE, index, pointer);
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
    return ReplaceValue(name, B_POINTER_TYPE, 0, pointer);
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
    return ReplaceValue(name, B_POINTER_TYPE, index, pointer);
}

bool BMessage::HasPointer(const char* name, int32 index) const
{
    return HasData(name, B_POINTER_TYPE, index);
}

status_t BMessage::AddString(const char* name, const char* string)
{
    if (!string)
        return B_BAD_VALUE;
    // Takes the text up to the first zero byte. The std::string overload goes by size() and so
    // keeps zero bytes inside the string.
    return AddBytes(name, B_STRING_TYPE, string_bytes(string, std::strlen(string)));
}

status_t BMessage::AddString(const char* name, const std::string& string)
{
    return AddBytes(name, B_STRING_TYPE, string_bytes(string.c_str(), string.size()));
}

status_t BMessage::FindString(const char* name, const char** string) const
{
    return FindString(name, 0, string);
}

// Text with a zero byte inside seems to end there when read through this pointer; the std::string
// overload gives the whole value.
status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
    if (!string)
        return B_BAD_VALUE;
    const std::vector<uint8>* bytes = nullptr;
    const status_t status = LookUp(name, B_STRING_TYPE, index, &bytes);
    if (status != B_OK)
        return status;
    if (bytes->empty() || bytes->back() != 0)
        return B_BAD_DATA; // raw data without its terminating zero
    *string = reinterpret_cast<const char*>(bytes->data());
    return B_OK;
}

status_t BMessage::FindString(const char* name, std::string* string) const
{
    return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, std::string* string) const
{
    if (!string)
        return B_BAD_VALUE;
    const char* found = nullptr;
    const status_t status = FindString(name, index, &found);
    if (status == B_OK) {
        const std::vector<uint8>* bytes = nullptr;
        // Repeats the lookup that has just succeeded, to learn the length. The value holds at
        // least its closing zero, so size() - 1 cannot wrap: "ab" is stored in 3 bytes and 2 are
        // assigned.
        LookUp(name, B_STRING_TYPE, index, &bytes);
        string->assign(found, bytes->size() - 1); // keeps zero bytes inside the string
    }
    return status;
}

status_t BMessage::ReplaceString(const char* name, const char* string)
{
    return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
    if (!string)
        return B_BAD_VALUE;
    // Bytes are built before the field is touched, so string may point into the very value it
    // replaces.
    return ReplaceBytes(name, B_STRING_TYPE, index, string_bytes(string, std::strlen(string)));
}

status_t BMessage::ReplaceString(const char* name, const std::string& string)
{
    return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const std::string& string)
{
    return ReplaceBytes(name, B_STRING_TYPE, index, string_bytes(string.c_str(), string.size()));
}

bool BMessage::HasString(const char* name, int32 index) const
{
    return HasData(name, B_STRING_TYPE, index);
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
    if (!ref)
        return B_BAD_VALUE;
    return AddBytes(name, B_REF_TYPE, ref_bytes(*ref));
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
    return FindRef(name, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
    if (!ref)
        return B_BAD_VALUE;
    const std::vector<uint8>* bytes = nullptr;
    const status_t status = LookUp(name, B_REF_TYPE, index, &bytes);
    if (status != B_OK)
        return status;
    return ref_from_bytes(*bytes, ref) ? B_OK : B_BAD_DATA;
}

status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
    return ReplaceRef(name, 0, ref);
}

status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
    if (!ref)
        return B_BAD_VALUE;
    return ReplaceBytes(name, B_REF_TYPE, index, ref_bytes(*ref));
}

bool BMessage::HasRef(const char* name, int32 index) const
{
    return HasData(name, B_REF_TYPE, index);
}

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
    if (!message)
        return B_BAD_VALUE;
    // Takes a snapshot: later changes to the message do not reach the stored bytes. They are
    // complete before the field is added, so a message can even be added to itself.
    return AddBytes(name, B_MESSAGE_TYPE, flattened(*message));
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
    return FindMessage(name, 0, message);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
    if (!message)
        return B_BAD_VALUE;
    const std::vector<uint8>* bytes = nullptr;
    const status_t status = LookUp(name, B_MESSAGE_TYPE, index, &bytes);
    if (status != B_OK)
        return status;
    // Rebuilds a separate message on each call. Changes to it stay out of this one until
    // ReplaceMessage stores them.
    return message->Unflatten(reinterpret_cast<const char*>(bytes->data()), ssize_t(bytes->size()));
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
    return ReplaceMessage(name, 0, message);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
    if (!message)
        return B_BAD_VALUE;
    return ReplaceBytes(name, B_MESSAGE_TYPE, index, flattened(*message));
}

bool BMessage::HasMessage(const char* name, int32 index) const
{
    return HasData(name, B_MESSAGE_TYPE, index);
}

// --- Drops and replies --------------------------------------------------------------------

void BMessage::MarkDropped(BPoint drop_point, BPoint offset)
{
    // AddPoint would append to an existing field, and DropPoint reads index 0, so without this
    // removal a second drop would still report the first point.
    RemoveName(kDropPointField);
    AddPoint(kDropPointField, drop_point);
    was_dropped_ = true;
    drop_offset_ = offset;
}

BPoint BMessage::DropPoint(BPoint* offset) const
{
    BPoint point = B_ORIGIN;
    // Without the drop mark both answers are the origin, even if a field of that name exists.
    if (offset)
        *offset = was_dropped_ ? drop_offset_ : B_ORIGIN;
    if (was_dropped_)
        FindPoint(kDropPointField, &point);
    return point;
}

BMessenger BMessage::ReturnAddress() const
{
    // Made from tokens rather than pointers, so this touches neither the handler nor its looper,
    // which may be gone by now.
    return BMessenger(reply_handler_token_, reply_looper_token_);
}

void BMessage::SetReplyTo(const BHandler* reply_to)
{
    // A handler outside a looper has no loop to receive a reply, so it counts as none. Registry
    // tokens start at 1, so -1 matches no entry. The looper is noted as of this call; a later move
    // of the handler does not update the message.
    const BLooper* looper = reply_to ? reply_to->Looper() : nullptr;
    reply_handler_token_ = looper ? reply_to->Token() : -1;
    reply_looper_token_ = looper ? looper->Token() : -1;
}
