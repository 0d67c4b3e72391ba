/*
 * Builds AIFF and WAV headers by patching a local copy of a template, then writes them through
 * write_fully, which the exporter also uses for its sample data. A caller that does not know the
 * length yet can pass 0 frames and correct the size fields afterwards. The rest words the alert
 * for a failed save and tags a file with its sound type.
 */
#include "tracks/soundwriters.h"

#include "clip/misc.h"
#include "platform/storage/File.h"
#include "platform/storage/NodeInfo.h"
#include "platform/storage/SafeFile.h"
#include "platform/support/ByteOrder.h"

#include <cstring>

status_t write_aiff_header(BFile* file, uint32 frames, uint8 bytes_per_sample, uint8 channels,
                           uint32 rate)
{
    if (file == nullptr)
        return B_BAD_VALUE;
    const uint32 data_bytes = uint32(bytes_per_sample) * frames * uint32(channels);
    uint8 header[kAiffHeaderSize];
    std::memcpy(header, aiff_header, sizeof header);
    // 46 is the 54-byte header less the 8 bytes of chunk name and size that the field does not
    // count.
    write_be32(header + 4, data_bytes + 46);
    // AIFF numbers are big-endian, so the high byte comes first; the WAV fields below are the
    // other way round.
    header[20] = 0;
    header[21] = channels;
    write_be32(header + 22, frames);
    header[26] = 0;
    header[27] = uint8(bytes_per_sample * 8);
    // AIFF stores the rate as an 80-bit extended float, hence the detour through double.
    const double exact_rate = rate;
    iff_double_to_ext(&exact_rate, header + 28);
    write_be32(header + 42, data_bytes + 8);
    return write_fully(file, header, sizeof header);
}

status_t write_wav_header(BFile* file, uint32 frames, uint8 bytes_per_sample, uint8 channels,
                          uint32 rate)
{
    if (file == nullptr)
        return B_BAD_VALUE;
    const uint32 data_bytes = uint32(bytes_per_sample) * frames * uint32(channels);
    uint8 header[kWavHeaderSize];
    std::memcpy(header, wav_header, sizeof header);
    write_le32(header + 4, data_bytes + 36);
    header[22] = channels;
    header[23] = 0;
    write_le32(header + 24, rate);
    // Bytes per second, then bytes per frame: 44100 Hz stereo at 16 bits gives 176400 and 4.
    write_le32(header + 28, rate * bytes_per_sample * channels);
    write_le16(header + 32, uint16(channels * bytes_per_sample));
    header[34] = uint8(bytes_per_sample * 8);
    header[35] = 0;
    write_le32(header + 40, data_bytes);
    return write_fully(file, header, sizeof header);
}

status_t write_fully(BFile* file, const void* data, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t written = file->Write(static_cast<const char*>(data) + done, size - done);
        if (written < 0)
            return status_t(written);
        // Without this check, a write that makes no progress would loop forever.
        if (written == 0)
            return B_IO_ERROR;
        done += size_t(written);
    }
    return B_OK;
}

std::string save_failure_text(const char* sentence, const char* name, status_t reason)
{
    return save_failure_text(sentence, name, safe_file_error(reason));
}

std::string save_failure_text(const char* sentence, const char* name, const char* reason)
{
    // The closing full stop is added here, so reason should come without one.
    return std::string(sentence) + " “" + (name != nullptr ? name : "") + "”: " + reason + ".";
}

void SetFileType(BNode* node, int32 format)
{
    const char* type = nullptr;
    switch (format) {
    case kFileTypeAiff:
        type = "audio/x-aiff";
        break;
    case kFileTypeWav:
        type = "audio/x-wav";
        break;
    case kFileTypeRaw:
        type = "audio/x-raw";
        break;
    // Unknown codes, including the 0 that export_file_type gives for FLAC, leave before the node
    // is touched.
    default:
        return;
    }
    if (node == nullptr)
        return;
    BNodeInfo info(node);
    if (info.InitCheck() != B_OK)
        return;
    info.SetType(type);
}
