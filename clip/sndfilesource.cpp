/*
 * Lets libsndfile read a ByteSource through callbacks and presents the decoded samples as a
 * seekable stream of interleaved 32-bit float bytes. Read turns its byte position into a frame
 * number and an offset within that frame. Seek only changes that position; the decoder catches up
 * in the next Read, which compares the wanted frame with decoder_frame. Decoding moves the
 * position of the underlying ByteSource too. read_sndfile_header opens a short-lived source of its
 * own to fill in a SoundFormat.
 */
#include "clip/sndfilesource.h"

#include "clip/frames.h"
#include "clip/soundheader.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// The frame count a file claims, held to what a clip can count: a stream of unknown length
// claims the largest count libsndfile has, and byte sizes are worked out from it.
sf_count_t claimed_frames(const SF_INFO& info)
{
    return std::clamp<sf_count_t>(info.frames, 0, std::numeric_limits<int32>::max());
}

// user is the ByteSource address given to sf_open_virtual, so the cast must name that same type.
ByteSource& file_of(void* user) { return *static_cast<ByteSource*>(user); }

sf_count_t vio_get_filelen(void* user)
{
    off_t size = 0;
    return file_of(user).GetSize(&size) == B_OK ? sf_count_t(size) : -1;
}

sf_count_t vio_seek(sf_count_t offset, int whence, void* user)
{
    return file_of(user).Seek(off_t(offset), uint32(whence));
}

sf_count_t vio_read(void* buffer, sf_count_t count, void* user)
{
    if (count <= 0)
        return 0;
    // A read error, which is negative, becomes 0, so libsndfile takes it as the end of the data.
    return std::max<ssize_t>(file_of(user).Read(buffer, size_t(count)), 0);
}

sf_count_t vio_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t vio_tell(void* user) { return file_of(user).Position(); }

// Filled by position, so the order must stay that of SF_VIRTUAL_IO. The source comes in through
// user, so one table is enough.
SF_VIRTUAL_IO virtual_io = {vio_get_filelen, vio_seek, vio_read, vio_write, vio_tell};

// Speaker positions of libsndfile's channel map as a channel mask, where the map lists them in
// the mask's own order (the only order a mask can tell); 0 otherwise.
uint32 channel_mask(SNDFILE* sndfile, int channels)
{
    std::vector<int> map(size_t(channels), 0);
    if (sf_command(sndfile, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(sizeof(int) * map.size())) != SF_TRUE)
        return 0;
    uint32 mask = 0;
    int last = -1;
    for (int position : map) {
        int bit;
        switch (position) {
        case SF_CHANNEL_MAP_LEFT: case SF_CHANNEL_MAP_FRONT_LEFT: bit = 0; break;
        case SF_CHANNEL_MAP_RIGHT: case SF_CHANNEL_MAP_FRONT_RIGHT: bit = 1; break;
        case SF_CHANNEL_MAP_CENTER: case SF_CHANNEL_MAP_FRONT_CENTER: bit = 2; break;
        case SF_CHANNEL_MAP_LFE: bit = 3; break;
        case SF_CHANNEL_MAP_REAR_LEFT: bit = 4; break;
        case SF_CHANNEL_MAP_REAR_RIGHT: bit = 5; break;
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER: bit = 6; break;
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER: bit = 7; break;
        case SF_CHANNEL_MAP_REAR_CENTER: bit = 8; break;
        case SF_CHANNEL_MAP_SIDE_LEFT: bit = 9; break;
        case SF_CHANNEL_MAP_SIDE_RIGHT: bit = 10; break;
        case SF_CHANNEL_MAP_TOP_CENTER: bit = 11; break;
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT: bit = 12; break;
        case SF_CHANNEL_MAP_TOP_FRONT_CENTER: bit = 13; break;
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT: bit = 14; break;
        case SF_CHANNEL_MAP_TOP_REAR_LEFT: bit = 15; break;
        case SF_CHANNEL_MAP_TOP_REAR_CENTER: bit = 16; break;
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT: bit = 17; break;
        default: return 0;
        }
        // Each bit must exceed the last. Left, right, centre gives bits 0, 1, 2 and mask 0x7;
        // left, centre, right gives 0, 2, 1 and is refused at the 1, as a repeated speaker is.
        if (bit <= last)
            return 0;
        mask |= 1u << bit;
        last = bit;
    }
    return mask;
}

// FLAC fixes the speaker positions of 3 to 8 channels.
uint32 flac_channel_mask(int channels)
{
    // Each mask has as many bits as channels: 6 channels take entry 3, 0x3f, bits 0 to 5.
    constexpr uint32 kMasks[] = {0x7, 0x33, 0x37, 0x3f, 0x70f, 0x63f};
    return channels >= 3 && channels <= 8 ? kMasks[channels - 3] : 0;
}

uint8 bits_of(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 0; // compressed: no bit depth of its own
    }
}

} // namespace

SndfileSource::SndfileSource(ByteSource& from) : file(from)
{
    // The source may stand anywhere, as read_any_header has already read from it; one that cannot
    // go back to 0 stays unopened.
    if (file.Seek(0, SEEK_SET) != 0)
        return;
    SF_INFO info{};
    SNDFILE* opened = sf_open_virtual(&virtual_io, SFM_READ, &info, &file);
    if (opened == nullptr)
        return;
    // SoundFormat counts channels in a uint8, hence the 255. The destructor closes only what
    // sndfile holds, so a refused handle is closed here.
    if (info.channels <= 0 || info.channels > 255 || info.samplerate <= 0 ||
        (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) {
        sf_close(opened);
        return;
    }
    sndfile = opened;
    channels = info.channels;
    frames = claimed_frames(info);
    one_frame.resize(size_t(channels));
}

SndfileSource::~SndfileSource()
{
    if (sndfile != nullptr)
        sf_close(sndfile);
}

bool SndfileSource::DecodeFrame(int64 frame)
{
    if (frame != decoder_frame) {
        if (sf_seek(sndfile, frame, SEEK_SET) < 0)
            return false;
        decoder_frame = frame;
    }
    if (sf_readf_float(sndfile, one_frame.data(), 1) != 1)
        return false;
    decoder_frame++;
    one_frame_index = frame;
    return true;
}

ssize_t SndfileSource::Read(void* buffer, size_t size)
{
    if (sndfile == nullptr)
        return B_NO_INIT;
    auto* out = static_cast<uint8*>(buffer);
    const size_t frame_size = sizeof(float) * size_t(channels);
    size_t done = 0;
    while (done < size) {
        // Stereo frames are 8 bytes. With position 20 and size 30, frame is 2 and within is 4, so
        // one_frame supplies 4 bytes; then, if the memory is aligned, 3 whole frames are decoded
        // straight into the buffer; the last 2 bytes come from frame 6. The next Read, at 50,
        // finds frame 6 still in one_frame.
        const int64 frame = position / off_t(frame_size);
        const size_t within = size_t(position % off_t(frame_size));
        const size_t whole = (size - done) / frame_size;
        // libsndfile writes floats straight into the caller's memory below, which needs float
        // alignment; other addresses get their bytes through memcpy.
        const bool aligned = reinterpret_cast<uintptr_t>(out + done) % alignof(float) == 0;
        if (within == 0 && whole > 0 && aligned) {
            if (frame != decoder_frame) {
                if (sf_seek(sndfile, frame, SEEK_SET) < 0)
                    break;
                decoder_frame = frame;
            }
            const sf_count_t got =
                sf_readf_float(sndfile, reinterpret_cast<float*>(out + done), sf_count_t(whole));
            if (got <= 0)
                break;
            decoder_frame += got;
            done += size_t(got) * frame_size;
            position += off_t(size_t(got) * frame_size);
            // A short count means the decoder has no more to give for now, so the caller gets
            // fewer bytes than it asked for.
            if (size_t(got) < whole)
                break;
            continue;
        }
        // A read that starts or ends inside a frame, or into unaligned memory: one at a time.
        if (one_frame_index != frame && !DecodeFrame(frame))
            break;
        const size_t n = std::min(frame_size - within, size - done);
        memcpy(out + done, reinterpret_cast<const uint8*>(one_frame.data()) + within, n);
        done += n;
        position += off_t(n);
    }
    return ssize_t(done);
}

off_t SndfileSource::Seek(off_t offset, uint32 seek_mode)
{
    // Taken from the claimed frame count, without decoding: 100 stereo frames are 800 bytes, so
    // SEEK_END with -8 lands on 792, the start of frame 99.
    const off_t size = off_t(frames) * off_t(sizeof(float)) * channels;
    const off_t base = seek_mode == SEEK_CUR ? position : seek_mode == SEEK_END ? size : 0;
    // A refused seek leaves position as it was. A position past the end is accepted; the decoder
    // is not asked until the next Read.
    if ((seek_mode != SEEK_SET && seek_mode != SEEK_CUR && seek_mode != SEEK_END) || base + offset < 0)
        return B_BAD_VALUE;
    position = base + offset;
    return position;
}

status_t SndfileSource::GetSize(off_t* size) const
{
    if (sndfile == nullptr)
        return B_NO_INIT;
    *size = off_t(frames) * off_t(sizeof(float)) * channels;
    return B_OK;
}

bool read_sndfile_header(ByteSource& source, SoundFormat& format)
{
    SndfileSource decoded(source);
    if (!decoded.IsOpen())
        return false;
    SF_INFO info{};
    sf_command(decoded.Handle(), SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
    format.file_type = kFileSndfile;
    format.rate = info.samplerate;
    format.channels = uint8(info.channels);
    // These fields describe the bytes Read delivers, not those on disk: a 16-bit FLAC file has bps
    // 4 and kSampleFloat, while bits says 16.
    format.bps = 4;
    format.sample_type = kSampleFloat;
    format.big_endian = false;
    format.bits = bits_of(info.format);
    format.codec = info.format;
    format.frames = claimed_frames(info);
    format.data_offset = 0;
    format.channel_mask = channel_mask(decoded.Handle(), info.channels);
    if (format.channel_mask == 0 && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        format.channel_mask = flac_channel_mask(info.channels);
    return true;
}

bool sndfile_float_encoding(int32 codec)
{
    const int32 sub = codec & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

const char* sndfile_type_name(int32 codec)
{
    switch (codec & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC: return "flac";
    // Opus is an encoding inside the Ogg container, so the major format alone cannot tell it from
    // Vorbis.
    case SF_FORMAT_OGG: return (codec & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "opus" : "ogg";
    case SF_FORMAT_MPEG: return "mp3";
    case SF_FORMAT_WAV: return "wav";
    case SF_FORMAT_WAVEX: return "wav";
    // read_any_header tries walk_aiff first, so an AIFF or AIFC file gets this codec from it only
    // after that walk has refused the file.
    case SF_FORMAT_AIFF: return "aifc";
    case SF_FORMAT_W64: return "w64";
    case SF_FORMAT_RF64: return "rf64";
    case SF_FORMAT_CAF: return "caf";
    case SF_FORMAT_AU: return "au";
    case SF_FORMAT_IRCAM: return "ircam";
    case SF_FORMAT_VOC: return "voc";
    case SF_FORMAT_NIST: return "nist";
    case SF_FORMAT_PAF: return "paf";
    case SF_FORMAT_SVX: return "8svx";
    case SF_FORMAT_MAT4: return "mat4";
    case SF_FORMAT_MAT5: return "mat5";
    case SF_FORMAT_PVF: return "pvf";
    case SF_FORMAT_XI: return "xi";
    case SF_FORMAT_HTK: return "htk";
    case SF_FORMAT_SDS: return "sds";
    case SF_FORMAT_AVR: return "avr";
    case SF_FORMAT_SD2: return "sd2";
    case SF_FORMAT_WVE: return "wve";
    case SF_FORMAT_MPC2K: return "mpc2k";
    default: return "sndfile";
    }
}
