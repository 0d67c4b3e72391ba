// PrintToStream: what, then one line per value with the field's name and type.
//
//   BMessage(what = 'DATA')
//       refs (B_REF_TYPE) [0]: entry_ref(directory = "/tmp", name = "a.aiff")
//       _drop_point_ (B_POINT_TYPE) [0]: BPoint(x = 10, y = 20)

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/app/Message.h"

namespace {

// The attribute lets the compiler check the arguments from position 3 on against the format in
// position 2.
void append_format(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void append_format(std::string& out, const char* format, ...)
{
    // A single call adds at most 255 characters and the rest is cut off. Text of unknown length
    // therefore has to be added with += or piece by piece, as append_quoted and append_hex do.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    out += line;
}

// 'DATA' for four printable characters, otherwise the number in decimal and hex.
std::string code_text(uint32 code)
{
    // The highest byte comes first, whatever the machine's byte order: 0x44415441 gives 'DATA',
    // while 1 has unprintable bytes and gives 1 (0x00000001).
    const char c[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    std::string text;
    // The uchar casts matter because std::isprint is undefined for negative values, which a plain
    // char above 127 may become.
    if (std::isprint(uchar(c[0])) && std::isprint(uchar(c[1])) && std::isprint(uchar(c[2])) &&
        std::isprint(uchar(c[3]))) {
        text = "'" + std::string(c, 4) + "'";
    } else {
        append_format(text, "%" PRIu32 " (0x%08" PRIx32 ")", code, code);
    }
    return text;
}

// Answers null for a type not listed here, and PrintTo then shows the number through code_text. A
// new type needs a case here for its name and a branch in PrintTo for its values.
const char* type_name(type_code type)
{
    switch (type) {
    case B_INT8_TYPE:
        return "B_INT8_TYPE";
    case B_INT16_TYPE:
        return "B_INT16_TYPE";
    case B_INT32_TYPE:
        return "B_INT32_TYPE";
    case B_INT64_TYPE:
        return "B_INT64_TYPE";
    case B_BOOL_TYPE:
        return "B_BOOL_TYPE";
    case B_FLOAT_TYPE:
        return "B_FLOAT_TYPE";
    case B_DOUBLE_TYPE:
        return "B_DOUBLE_TYPE";
    case B_STRING_TYPE:
        return "B_STRING_TYPE";
    case B_POINTER_TYPE:
        return "B_POINTER_TYPE";
    case B_POINT_TYPE:
        return "B_POINT_TYPE";
    case B_RECT_TYPE:
        return "B_RECT_TYPE";
    case B_REF_TYPE:
        return "B_REF_TYPE";
    case B_RGB_COLOR_TYPE:
        return "B_RGB_COLOR_TYPE";
    case B_MESSAGE_TYPE:
        return "B_MESSAGE_TYPE";
    case B_RAW_TYPE:
        return "B_RAW_TYPE";
    default:
        return nullptr;
    }
}

// Takes an explicit length, so zero bytes inside the text show as \x00 instead of ending it. Line
// breaks are escaped as well, which keeps a value on one line: a"b plus a newline becomes
// "a\"b\x0a".
void append_quoted(std::string& out, const char* text, size_t length)
{
    out += '"';
    for (size_t i = 0; i < length; i++) {
        const uchar c = uchar(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (std::isprint(c)) {
            out += char(c);
        } else {
            append_format(out, "\\x%02x", c);
        }
    }
    out += '"';
}

void append_hex(std::string& out, const std::vector<uint8>& bytes)
{
    append_format(out, "%zu bytes:", bytes.size());
    // Long values are cut to keep the dump readable: 40 bytes print as the count 40, the first 32
    // bytes and then an ellipsis.
    const size_t shown = std::min<size_t>(bytes.size(), 32);
    for (size_t i = 0; i < shown; i++)
        append_format(out, " %02x", bytes[i]);
    if (shown < bytes.size())
        out += " ...";
}

// Succeeds only when the stored size is exactly that of T, and leaves `value` untouched otherwise.
// The copy avoids reading the byte vector through a pointer of another type.
template <typename T> bool read_value(const std::vector<uint8>& bytes, T* value)
{
    if (bytes.size() != sizeof(T))
        return false;
    std::memcpy(value, bytes.data(), sizeof(T));
    return true;
}

} // namespace

// Appends the heading without indenting it, because for a nested message it continues the parent's
// value line. Value lines are indented by depth * 4 + 4 spaces, so 4 at the top level and 8 one
// level down.
void BMessage::PrintTo(std::string& out, int depth) const
{
    const std::string indent(size_t(depth) * 4, ' ');
    out += "BMessage(what = " + code_text(what) + ")\n";
    for (const Field& field : fields_) {
        const char* name = type_name(field.type);
        for (size_t i = 0; i < field.values.size(); i++) {
            const std::vector<uint8>& bytes = field.values[i];
            out += indent + "    ";
            append_quoted(out, field.name.data(), field.name.size());
            out += " (" + (name ? std::string(name) : code_text(field.type)) + ")";
            append_format(out, " [%zu]: ", i);
            // These stay uninitialised until read_value fills one, so a branch may use only the
            // variable its own condition has read.
            int8 i8;
            int16 i16;
            int32 i32;
            int64 i64;
            bool b;
            float f;
            double d;
            void* p;
            BPoint point;
            BRect rect;
            rgb_color color;
            // Not necessarily zero-terminated, and possibly null for an empty value, so the string
            // and ref branches check the size and the last byte first.
            const char* text = reinterpret_cast<const char*>(bytes.data());
            // Each condition tests both type and content. A value whose bytes do not fit its
            // declared type fails every branch and ends up in the hex dump.
            if (field.type == B_INT8_TYPE && read_value(bytes, &i8)) {
                append_format(out, "%d", int(i8));
            } else if (field.type == B_INT16_TYPE && read_value(bytes, &i16)) {
                append_format(out, "%d", int(i16));
            } else if (field.type == B_INT32_TYPE && read_value(bytes, &i32)) {
                append_format(out, "%" PRId32, i32);
            } else if (field.type == B_INT64_TYPE && read_value(bytes, &i64)) {
                append_format(out, "%" PRId64, i64);
            } else if (field.type == B_BOOL_TYPE && read_value(bytes, &b)) {
                out += b ? "true" : "false";
            } else if (field.type == B_FLOAT_TYPE && read_value(bytes, &f)) {
                append_format(out, "%g", double(f));
            } else if (field.type == B_DOUBLE_TYPE && read_value(bytes, &d)) {
                append_format(out, "%g", d);
            } else if (field.type == B_POINTER_TYPE && read_value(bytes, &p)) {
                append_format(out, "%p", p);
            } else if (field.type == B_POINT_TYPE && read_value(bytes, &point)) {
                append_format(out, "BPoint(x = %g, y = %g)", double(point.x), double(point.y));
            } else if (field.type == B_RECT_TYPE && read_value(bytes, &rect)) {
                append_format(out, "BRect(left = %g, top = %g, right = %g, bottom = %g)",
                              double(rect.left), double(rect.top), double(rect.right),
                              double(rect.bottom));
            } else if (field.type == B_RGB_COLOR_TYPE && read_value(bytes, &color)) {
                append_format(out, "rgb_color(%u, %u, %u, %u)", color.red, color.green, color.blue,
                              color.alpha);
            } else if (field.type == B_STRING_TYPE && !bytes.empty() && bytes.back() == 0) {
                // The terminating zero is left out of the printed text.
                append_quoted(out, text, bytes.size() - 1);
            } else if (field.type == B_REF_TYPE && !bytes.empty() && bytes.back() == 0 &&
                       std::memchr(text, 0, bytes.size()) != text + bytes.size() - 1) {
                // A ref is stored as directory, zero, name, zero. The condition made sure that the
                // first zero is not the last byte, otherwise the name length below would wrap
                // around. For "/tmp" and "a.aiff" the value has 12 bytes, the directory length is
                // 4, the name starts at byte 5 and its length is 12 - 4 - 2 = 6.
                const size_t directory_length = std::strlen(text);
                out += "entry_ref(directory = ";
                append_quoted(out, text, directory_length);
                out += ", name = ";
                append_quoted(out, text + directory_length + 1,
                              bytes.size() - directory_length - 2);
                out += ")";
            } else if (BMessage nested; field.type == B_MESSAGE_TYPE &&
                                        nested.Unflatten(text, ssize_t(bytes.size())) == B_OK) {
                // Reached only when the bytes decode as a whole message; a damaged nested message
                // is shown in hex instead.
                nested.PrintTo(out, depth + 1);
                continue; // the nested dump ends its own lines
            } else {
                append_hex(out, bytes);
            }
            out += '\n';
        }
    }
}

void BMessage::PrintToStream() const
{
    std::string out;
    PrintTo(out, 0);
    // The dump is built completely and then written by length in one call. The flush makes it
    // appear at once even when standard output is buffered.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}
