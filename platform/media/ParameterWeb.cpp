/*
 * Owns a web's parameters and turns them into bytes and back. The byte form is a header with the
 * node and the parameter count, then for each parameter a fixed record followed directly by its
 * items. There are no offsets, so Flatten and Unflatten must walk the records in the same order.
 * Structs are copied as they lie in memory, so both sides must share their layout.
 */
#include "platform/media/ParameterWeb.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32 kWebMagic = DOLMETS_FOURCC('P', 'W', 'E', 'B');

struct flat_header
{
    uint32 magic;
    media_node node;
    int32 count;
};

struct flat_parameter
{
    int32 type;
    int32 id;
    int32 media;
    int32 item_count;
    char name[B_MEDIA_NAME_LENGTH];
    char kind[B_MEDIA_NAME_LENGTH];
};

struct flat_item
{
    int32 value;
    char name[B_MEDIA_NAME_LENGTH];
};

// Longer names are cut to B_MEDIA_NAME_LENGTH - 1 bytes. strncpy leaves no terminator in that
// case, hence the explicit last byte.
void copy_name(char (&to)[B_MEDIA_NAME_LENGTH], const char* from)
{
    std::strncpy(to, from, B_MEDIA_NAME_LENGTH - 1);
    to[B_MEDIA_NAME_LENGTH - 1] = '\0';
}

// Sequential writes and reads that never pass the end of the buffer.
struct Cursor
{
    // Flatten sets only out and Unflatten only in, so a cursor works in one direction.
    uint8* out;
    const uint8* in;
    size_t left;

    template <class T> bool Put(const T& value)
    {
        // left is unsigned, so it must be compared before the subtraction or it would wrap to a
        // huge value.
        if (left < sizeof(T))
            return false;
        std::memcpy(out, &value, sizeof(T));
        out += sizeof(T);
        left -= sizeof(T);
        return true;
    }

    template <class T> bool Get(T& value)
    {
        if (left < sizeof(T))
            return false;
        // Records follow each other without padding between them, so in may not be aligned for T;
        // memcpy copes with that where a cast would not.
        std::memcpy(static_cast<void*>(&value), in, sizeof(T));
        in += sizeof(T);
        left -= sizeof(T);
        return true;
    }
};

} // namespace

BParameter* BParameterWeb::ParameterAt(int32 index) const
{
    return index >= 0 && index < CountParameters() ? parameters[size_t(index)].get() : nullptr;
}

BParameter* BParameterWeb::Add(BParameter::media_parameter_type type, int32 id, media_type media,
                               const char* name, const char* kind)
{
    // The constructor is private and this class is its friend, so std::make_unique could not call
    // it. The returned pointer stays valid while the vector grows, since only the unique_ptr
    // moves, but it dies with the web or when Unflatten replaces the list.
    parameters.emplace_back(new BParameter(this, type, id, media, name, kind));
    return parameters.back().get();
}

BParameter* BParameterWeb::MakeNullParameter(int32 id, media_type media, const char* name,
                                             const char* kind)
{
    return Add(BParameter::B_NULL_PARAMETER, id, media, name, kind);
}

BParameter* BParameterWeb::MakeDiscreteParameter(int32 id, media_type media, const char* name,
                                                 const char* kind)
{
    return Add(BParameter::B_DISCRETE_PARAMETER, id, media, name, kind);
}

ssize_t BParameterWeb::Flatten(void* buffer, size_t size) const
{
    Cursor cursor{static_cast<uint8*>(buffer), nullptr, size};
    if (!cursor.Put(flat_header{kWebMagic, node, CountParameters()}))
        return B_NO_MEMORY;
    for (const auto& parameter : parameters) {
        flat_parameter flat{};
        flat.type = parameter->Type();
        flat.id = parameter->ID();
        flat.media = parameter->MediaType();
        flat.item_count = parameter->CountItems();
        copy_name(flat.name, parameter->Name());
        copy_name(flat.kind, parameter->Kind());
        if (!cursor.Put(flat))
            return B_NO_MEMORY;
        for (int32 i = 0; i < parameter->CountItems(); ++i) {
            flat_item item{};
            item.value = parameter->ItemValueAt(i);
            copy_name(item.name, parameter->ItemNameAt(i));
            if (!cursor.Put(item))
                return B_NO_MEMORY;
        }
    }
    // For one parameter with two items this is sizeof(flat_header) + sizeof(flat_parameter) + 2 *
    // sizeof(flat_item).
    return ssize_t(size - cursor.left);
}

status_t BParameterWeb::Unflatten(const void* buffer, size_t size)
{
    Cursor cursor{nullptr, static_cast<const uint8*>(buffer), size};
    flat_header header;
    if (buffer == nullptr || !cursor.Get(header) || header.magic != kWebMagic || header.count < 0)
        return B_BAD_DATA;
    // Parameters are gathered here first, so bad data at any point leaves the present node and
    // list unchanged.
    std::vector<std::unique_ptr<BParameter>> read;
    for (int32 p = 0; p < header.count; ++p) {
        flat_parameter flat;
        // The count is not used to reserve memory; one larger than the data fails here at the
        // first record that does not fit.
        if (!cursor.Get(flat) || flat.item_count < 0 ||
            (flat.type != BParameter::B_NULL_PARAMETER &&
             flat.type != BParameter::B_DISCRETE_PARAMETER))
            return B_BAD_DATA;
        // The names are about to be read as C strings, and the incoming bytes need not hold a
        // terminator.
        flat.name[B_MEDIA_NAME_LENGTH - 1] = flat.kind[B_MEDIA_NAME_LENGTH - 1] = '\0';
        auto parameter = std::unique_ptr<BParameter>(
            new BParameter(this, BParameter::media_parameter_type(flat.type), flat.id,
                           media_type(flat.media), flat.name, flat.kind));
        // AddItem refuses items on a null parameter and the result is ignored, but they must still
        // be read so that the cursor reaches the next record.
        for (int32 i = 0; i < flat.item_count; ++i) {
            flat_item item;
            if (!cursor.Get(item))
                return B_BAD_DATA;
            item.name[B_MEDIA_NAME_LENGTH - 1] = '\0';
            parameter->AddItem(item.value, item.name);
        }
        read.push_back(std::move(parameter));
    }
    node = header.node;
    parameters = std::move(read);
    return B_OK;
}
