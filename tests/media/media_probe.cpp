// A program for the media tests that must run in a process of their own (drivers chosen by
// the environment, standard error inspected):
//
//   media_probe play SECONDS FREQUENCY
//       plays a sine at half of full scale; prints "rate channels buffer_size buffers"
//   media_probe play-exit SECONDS FREQUENCY
//       the same, but the process exits while the player still plays
//   media_probe follow SECONDS FREQUENCY
//       the same as play, and prints "lost" or "restored" (with the seconds since the start)
//       each time the output loses its device or gets it back, and the buffers played so far
//   media_probe pause SECONDS IDLE
//       plays a 1 kHz sine for SECONDS, stops for IDLE seconds, plays SECONDS again
//   media_probe record SECONDS FREQUENCY
//       records the default audio input through a consumer node; prints
//       "frames share rms" for its left channel (share: of the power at FREQUENCY)
//   media_probe record SECONDS FREQUENCY NAME
//       the same from the input named NAME
//   media_probe inputs SECONDS
//       prints the names of the live inputs ("|" between them), then again each time the
//       list read afresh every 0.2 s differs, for SECONDS

#include "platform/media/MediaRoster.h"
#include "platform/media/SoundPlayer.h"
#include "platform/media/TimeSource.h"
#include "tests/media/TestConsumer.h"
#include "tests/media/media_test_support.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Tone
{
    double frequency = 1000.0;
    double phase = 0.0;
    std::atomic<int32> buffers{0};
};

void play_tone(void* cookie, void* buffer, size_t size, const media_raw_audio_format& format)
{
    auto& tone = *static_cast<Tone*>(cookie);
    auto* out = static_cast<float*>(buffer);
    const size_t channels = format.channel_count;
    const size_t frames = size / (channels * sizeof(float));
    const double step = 2.0 * M_PI * tone.frequency / format.frame_rate;
    for (size_t i = 0; i < frames; ++i) {
        const float v = float(0.5 * std::sin(tone.phase));
        tone.phase = std::fmod(tone.phase + step, 2.0 * M_PI);
        for (size_t c = 0; c < channels; ++c)
            out[i * channels + c] = v;
    }
    tone.buffers.fetch_add(1);
}

bigtime_t probe_start = 0;

void print_notice(void* cookie, BSoundPlayer::sound_player_notification what, ...)
{
    if (what == BSoundPlayer::B_OUTPUT_LOST || what == BSoundPlayer::B_OUTPUT_RESTORED) {
        std::printf("%s %.2f %d\n", what == BSoundPlayer::B_OUTPUT_LOST ? "lost" : "restored",
                    double(system_time() - probe_start) / 1e6,
                    int(static_cast<Tone*>(cookie)->buffers.load()));
        std::fflush(stdout);
    }
}

int play(double seconds, double frequency, bool exit_playing, bool follow = false)
{
    probe_start = system_time();
    Tone tone;
    tone.frequency = frequency;
    media_raw_audio_format format = media_raw_audio_format::wildcard;
    format.frame_rate = 44100.0f;
    format.channel_count = 2;
    format.format = B_AUDIO_FLOAT;
    format.byte_order = B_MEDIA_HOST_ENDIAN;
    BSoundPlayer player(&format, "media_probe", play_tone, follow ? print_notice : nullptr, &tone);
    if (player.InitCheck() != B_OK || player.Start() != B_OK)
        return 1;
    player.SetHasData(true);
    snooze(bigtime_t(seconds * 1e6));
    if (exit_playing)
        std::exit(0);
    player.Stop();
    const media_raw_audio_format actual = player.Format();
    std::printf("%d %u %zu %d\n", int(actual.frame_rate), actual.channel_count, actual.buffer_size,
                int(tone.buffers.load()));
    return 0;
}

int pause(double seconds, double idle)
{
    Tone tone;
    BSoundPlayer player(nullptr, "media_probe", play_tone, nullptr, &tone);
    if (player.InitCheck() != B_OK)
        return 1;
    for (int round = 0; round < 2; ++round) {
        if (round > 0)
            snooze(bigtime_t(idle * 1e6));
        if (player.Start() != B_OK)
            return 1;
        player.SetHasData(true);
        snooze(bigtime_t(seconds * 1e6));
        player.Stop();
    }
    return 0;
}

std::string input_names(BMediaRoster* roster)
{
    live_node_info nodes[16];
    int32 count = 16;
    roster->GetLiveNodes(nodes, &count, nullptr, nullptr, nullptr, B_PHYSICAL_INPUT);
    std::string names;
    for (int32 i = 0; i < count && i < 16; ++i)
        names += (i > 0 ? "|" : "") + std::string(nodes[i].name);
    return names;
}

int inputs(double seconds)
{
    BMediaRoster* roster = BMediaRoster::Roster();
    std::string last = input_names(roster);
    std::printf("%s\n", last.c_str());
    std::fflush(stdout);
    for (const bigtime_t end = system_time() + bigtime_t(seconds * 1e6); system_time() < end;) {
        snooze(200000);
        roster->RefreshInputs();
        const std::string names = input_names(roster);
        if (names != last) {
            std::printf("%s\n", names.c_str());
            std::fflush(stdout);
            last = names;
        }
    }
    return 0;
}

// The node of the input named name, or the default input when name is null.
status_t find_input(BMediaRoster* roster, const char* name, media_node* out)
{
    if (name == nullptr)
        return roster->GetAudioInput(out);
    live_node_info nodes[16];
    int32 count = 16;
    if (roster->GetLiveNodes(nodes, &count, nullptr, nullptr, name, B_PHYSICAL_INPUT) != B_OK ||
        count < 1)
        return B_NAME_NOT_FOUND;
    *out = nodes[0].node;
    return B_OK;
}

int record(double seconds, double frequency, const char* name)
{
    BMediaRoster* roster = BMediaRoster::Roster();
    media_node source;
    if (find_input(roster, name, &source) != B_OK) {
        std::fprintf(stderr, "media_probe: no audio input\n");
        return 3;
    }
    auto* consumer = new TestConsumer;
    roster->RegisterNode(consumer);
    media_output output;
    media_input input;
    int32 outputs = 0, inputs = 0;
    roster->GetFreeOutputsFor(source, &output, 1, &outputs, B_MEDIA_RAW_AUDIO);
    roster->GetFreeInputsFor(consumer->Node(), &input, 1, &inputs, B_MEDIA_RAW_AUDIO);
    media_format format = output.format;
    if (outputs != 1 || inputs != 1 ||
        roster->Connect(output.source, input.destination, &format, &output, &input) != B_OK) {
        std::fprintf(stderr, "media_probe: cannot connect the audio input\n");
        return 4;
    }
    roster->StartNode(source, consumer->TimeSource()->Now());
    snooze(bigtime_t(seconds * 1e6));
    roster->Disconnect(output.node.node, output.source, input.node.node, input.destination);
    const TestConsumer::Record got = consumer->Snapshot();
    consumer->Release();

    const size_t channels = format.u.raw_audio.channel_count;
    std::vector<float> left;
    for (size_t i = 0; i + channels <= got.samples.size(); i += channels)
        left.push_back(float(got.samples[i]) / 32768.0f);
    double rms = 0;
    const double share =
        best_tone_share(left, frequency, int32(format.u.raw_audio.frame_rate), &rms);
    std::printf("%zu %.4f %.4f\n", left.size(), share, rms);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "inputs")
        return inputs(std::atof(argv[2]));
    if (argc != 4 && !(argc == 5 && std::string(argv[1]) == "record")) {
        std::fprintf(stderr, "usage: media_probe play|play-exit|follow|record SECONDS FREQUENCY "
                             "| pause SECONDS IDLE "
                             "[NAME] | inputs SECONDS\n");
        return 2;
    }
    const std::string mode = argv[1];
    const double seconds = std::atof(argv[2]);
    const double frequency = std::atof(argv[3]);
    if (mode == "play" || mode == "play-exit")
        return play(seconds, frequency, mode == "play-exit");
    if (mode == "pause")
        return pause(seconds, frequency);
    if (mode == "follow")
        return play(seconds, frequency, false, true);
    if (mode == "record")
        return record(seconds, frequency, argc == 5 ? argv[4] : nullptr);
    return 2;
}
