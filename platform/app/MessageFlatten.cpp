// The byte form of a message: a header (magic, what, drop state, field count), then each field
// as name length, name, type, value count and each value as size plus bytes. Integers are in
// the machine's own byte order; the form does not leave the machine.

#include <cstring>

#include "platform/app/Message.h"

namespace {

// Goes out first and is compared before any other part is decoded, so a buffer of another kind
// fails at once.
constexpr uint32 kMagic = DOLMETS_FOURCC('D', 'M', 'S', 'G');

// One pass serves both sizing and writing: with a null buffer nothing is copied, but the count
// still advances. There is no bounds check here, so the caller must supply room for the full
// count.
class Writer
{
public:
    explicit Writer(char* buffer) : cursor_(buffer) {} // null: only count
    // Copies the object's memory as it is, so T must be a plain value type. Changing the type at a
    // call changes the byte form that Unflatten has to read.
    template <typename T> void Put(const T& value) { PutBytes(&value, sizeof(T)); }
    void PutBytes(const void* data, size_t size)
    {
        if (cursor_)
            std::memcpy(cursor_ + written_, data, size);
        written_ += size;
    }
    size_t Written() const { return written_; }

private:
    char* cursor_;
    size_t written_ = 0;
};

class Reader
{
public:
    Reader(const char* buffer, size_t size) : buffer_(buffer), size_(size) {}
    template <typename T> bool Get(T* value) { return GetBytes(value, sizeof(T)); }
    bool GetBytes(void* data, size_t size)
    {
        // Compares with what is left instead of adding to read_, since a huge size could wrap the
        // sum. With 10 bytes and read_ at 8, asking for 4 fails and read_ stays at 8.
        if (size > size_ - read_)
            return false;
        if (size)
            std::memcpy(data, buffer_ + read_, size);
        read_ += size;
        return true;
    }
    size_t Left() const { return size_ - read_; }

private:
    const char* buffer_;
    size_t size_;
    size_t read_ = 0;
};

} // namespace

size_t BMessage::WriteFlat(char* buffer) const
{
    Writer out(buffer);
    out.Put(kMagic);
    out.Put(what);
    out.Put(uint8(was_dropped_));
    out.Put(drop_offset_);
    out.Put(uint32(fields_.size()));
    for (const Field& field : fields_) {
        out.Put(uint32(field.name.size()));
        out.PutBytes(field.name.data(), field.name.size());
        out.Put(field.type);
        out.Put(uint32(field.values.size()));
        for (const std::vector<uint8>& value : field.values) {
            out.Put(uint32(value.size()));
            out.PutBytes(value.data(), value.size());
        }
    }
    return out.Written();
}

ssize_t BMessage::FlattenedSize() const
{
    return ssize_t(WriteFlat(nullptr));
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
    if (!buffer)
        return B_BAD_VALUE;
    if (size < FlattenedSize())
        return B_NO_MEMORY;
    WriteFlat(buffer);
    return B_OK;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size)
{
    MakeEmpty();
    what = 0;
    if (!buffer || size < 0)
        return B_BAD_VALUE;
    Reader in(buffer, size_t(size));
    // Decoding fills a separate message, so a failure halfway leaves this one empty rather than
    // partly filled. The reply tokens are not in the byte form, so they stay at -1 in the result.
    BMessage result;
    uint32 magic = 0;
    uint8 dropped = 0;
    uint32 field_count = 0;
    bool ok = in.Get(&magic) && magic == kMagic && in.Get(&result.what) && in.Get(&dropped) &&
              in.Get(&result.drop_offset_) && in.Get(&field_count);
    for (uint32 i = 0; ok && i < field_count; i++) {
        Field field;
        uint32 name_size = 0;
        uint32 value_count = 0;
        // The length is checked before the resize, so a corrupt one cannot request more memory
        // than the buffer has bytes left.
        ok = in.Get(&name_size) && name_size <= in.Left();
        if (!ok)
            break;
        field.name.resize(name_size);
        // Lookups go by zero-terminated name, so a name with a zero inside, or one already
        // decoded, is refused. So is a field without values.
        ok = in.GetBytes(field.name.data(), name_size) && in.Get(&field.type) &&
             in.Get(&value_count) && value_count > 0 &&
             field.name.find('\0') == std::string::npos && !result.FindField(field.name.c_str());
        for (uint32 v = 0; ok && v < value_count; v++) {
            uint32 value_size = 0;
            ok = in.Get(&value_size) && value_size <= in.Left();
            if (!ok)
                break;
            std::vector<uint8> value(value_size);
            ok = in.GetBytes(value.data(), value_size);
            field.values.push_back(std::move(value));
        }
        if (ok)
            result.fields_.push_back(std::move(field));
    }
    // Bytes left over after the last field count as malformed too.
    if (!ok || in.Left() != 0)
        return B_BAD_DATA;
    result.was_dropped_ = dropped != 0;
    *this = std::move(result);
    return B_OK;
}
