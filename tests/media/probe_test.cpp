// The drivers in a process of their own (media_probe): sdl output and input against a real
// PulseAudio server when the test services run one, sdl falling back to null when there is
// no sound, and the file driver completing its header when the process exits.

#include "tests/media/media_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

std::string probe()
{
    return std::string(MEDIA_PROBE_PATH);
}

// Lines of a text file.
std::vector<std::string> lines_of(const std::string& path)
{
    const std::vector<uint8> bytes = read_file(path);
    std::vector<std::string> lines;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(SdlAudioDriver, WithoutAnyDeviceFallsBackToNullWithOneLine)
{
    const std::string dir = test_directory();
    // No PulseAudio server at that address, no ALSA card in the test machine, no PipeWire.
    const int status = run("env -u SDL_AUDIODRIVER PULSE_SERVER=unix:" + dir +
                           "/no-server DOLMETS_AUDIO_OUT=sdl ASAN_OPTIONS=detect_leaks=0 " +
                           probe() + " play 0.3 1000 >" + dir + "/out.txt 2>" + dir + "/err.txt");
    ASSERT_EQ(status, 0);
    const std::vector<std::string> err = lines_of(dir + "/err.txt");
    ASSERT_EQ(err.size(), 1u) << "standard error must hold exactly one line";
    EXPECT_NE(err[0].find("no audio output device"), std::string::npos) << err[0];
    EXPECT_NE(err[0].find("null"), std::string::npos) << err[0];
    // And playback went on in real time through the null driver.
    const std::vector<std::string> out = lines_of(dir + "/out.txt");
    ASSERT_EQ(out.size(), 1u);
    int rate = 0, channels = 0, buffers = 0;
    size_t buffer_size = 0;
    ASSERT_EQ(std::sscanf(out[0].c_str(), "%d %d %zu %d", &rate, &channels, &buffer_size, &buffers),
              4);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_GT(buffers, 3);
}

TEST(SdlAudioDriver, PlaysThroughAPulseAudioServer)
{
    const char* server = std::getenv("DOLMETS_TEST_PULSE_SERVER");
    if (server == nullptr || *server == '\0')
        GTEST_SKIP() << "DOLMETS_TEST_PULSE_SERVER is not set: run the tests through "
                        "scripts/with-test-services.sh to have a PulseAudio server";
    const std::string dir = test_directory();
    // A null sink of this test's own (the client's default through PULSE_SINK), so that
    // other tests playing at the same time are not heard. It starts with a 2 s block, so the
    // tone plays for 4 s while parec records the sink's monitor.
    const std::string sink = "dolmets_play_" + std::to_string(getpid());
    const std::string script =
        std::string("export PULSE_SERVER=") + server + "; " +
        "MODULE=$(pactl load-module module-null-sink sink_name=" + sink + ") || exit 10; " +
        "parec -d " + sink + ".monitor --format=float32le --rate=44100 --channels=1 "
        "--latency-msec=20 --raw > " + dir + "/monitor.raw & REC=$!; sleep 0.3; " +
        "PULSE_SINK=" + sink + " SDL_AUDIODRIVER=pulseaudio DOLMETS_AUDIO_OUT=sdl "
        "ASAN_OPTIONS=detect_leaks=0 " + probe() + " play 4 1000 > " + dir + "/out.txt 2> " +
        dir + "/err.txt; PLAYED=$?; sleep 0.5; kill $REC; wait $REC; "
        "pactl unload-module $MODULE; exit $PLAYED";
    ASSERT_EQ(run("bash -c '" + script + "'"), 0);
    EXPECT_TRUE(lines_of(dir + "/err.txt").empty()) << "the sdl driver found no device";

    const std::vector<uint8> bytes = read_file(dir + "/monitor.raw");
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    // Somewhere in the recording there is a second of the tone: 1 kHz holds nearly all of
    // its power, at the amplitude played (0.5, an RMS of about 0.35).
    double rms = 0;
    const double share = best_tone_share(samples, 1000.0, 44100, &rms);
    const bool found = share > 0.95 && rms > 0.3 && rms < 0.4;
    EXPECT_TRUE(found) << "no second of the 1 kHz tone in " << samples.size()
                       << " recorded samples (best share " << share << ", RMS " << rms << ")";
}

// The probe's one line after a recording: "frames share rms".
bool read_recording(const std::string& path, size_t* frames, double* share, double* rms)
{
    const std::vector<std::string> out = lines_of(path);
    return out.size() == 1 && std::sscanf(out[0].c_str(), "%zu %lf %lf", frames, share, rms) == 3;
}

} // namespace

TEST(SdlAudioDriver, RecordsFromAPulseAudioSourceThroughTheInputNode)
{
    const char* server = std::getenv("DOLMETS_TEST_PULSE_SERVER");
    if (server == nullptr || *server == '\0')
        GTEST_SKIP() << "DOLMETS_TEST_PULSE_SERVER is not set: run the tests through "
                        "scripts/with-test-services.sh to have a PulseAudio server";
    const std::string dir = test_directory();
    // A null sink of this test's own, and a plain source made from its monitor (SDL lists no
    // monitor sources): what is played into the sink is what this "microphone" hears; it is
    // the client's default source through PULSE_SOURCE. A 1 kHz tone is played into the sink
    // with pacat, for longer than the probe may take to start (under a sanitizer it is slow)
    // and to record the default input for 5 s; it is stopped when the probe is done.
    const std::string sink = "dolmets_record_" + std::to_string(getpid());
    const std::string script =
        std::string("export PULSE_SERVER=") + server + "; " +
        "SINK=$(pactl load-module module-null-sink sink_name=" + sink + ") || exit 10; " +
        "SOURCE=$(pactl load-module module-remap-source master=" + sink + ".monitor source_name=" +
        sink + "_input) || exit 11; " +
        "sox -n -r 44100 -c 2 -b 16 -e signed -t raw - synth 60 sine 1000 vol 0.5 | "
        "pacat --device=" + sink + " --format=s16le --rate=44100 --channels=2 --raw & PLAY=$!; " +
        "PULSE_SOURCE=" + sink + "_input SDL_AUDIODRIVER=pulseaudio DOLMETS_AUDIO_IN=sdl "
        "ASAN_OPTIONS=detect_leaks=0 " + probe() + " record 5 1000 > " + dir + "/out.txt 2> " +
        dir + "/err.txt; RECORDED=$?; kill $PLAY; wait $PLAY; pactl unload-module $SOURCE; "
        "pactl unload-module $SINK; exit $RECORDED";
    ASSERT_EQ(run("bash -c '" + script + "'"), 0);
    const std::vector<uint8> err = read_file(dir + "/err.txt");
    EXPECT_TRUE(err.empty()) << std::string(err.begin(), err.end());
    size_t frames = 0;
    double share = 0, rms = 0;
    ASSERT_TRUE(read_recording(dir + "/out.txt", &frames, &share, &rms));
    // The null sink starts with a 2 s block, so about half of the time arrives.
    EXPECT_GT(frames, 44100u);
    EXPECT_GT(share, 0.95);
    EXPECT_GT(rms, 0.3);
    EXPECT_LT(rms, 0.4);
}

namespace {

// The sound servers the tests below run privately: PulseAudio itself, and PipeWire with its
// PulseAudio service (what most desktops run today), each with one null sink "follow"
// (described as "Follow") as the default output.
enum class Server { kPulseAudio, kPipeWire };

std::string server_name(Server server)
{
    return server == Server::kPulseAudio ? "PulseAudio" : "PipeWire";
}

bool have_server(Server server)
{
    const std::string tools = server == Server::kPulseAudio
                                  ? "pulseaudio parec pactl"
                                  : "pipewire pipewire-pulse wireplumber pw-cli dbus-daemon parec pactl";
    return run("for t in " + tools + "; do command -v $t >/dev/null || exit 1; done") == 0;
}

// A shell prelude that defines `start_server` (returns once the server answers, with the sink
// loaded), `stop_server` (kills it as a crash would) and `now`; PULSE_SERVER names the server's
// socket under DIR. Whatever is left running is killed when the script ends.
std::string private_server_prelude(const std::string& dir, Server server)
{
    std::string prelude = "d=" + dir + "; mkdir -p $d/run; chmod 700 $d $d/run; "
                          "export PULSE_SERVER=unix:$d/run/pulse/native; "
                          "trap \"stop_server 2>/dev/null\" EXIT; now() { date +%s.%N; }; "
                          "wait_socket() { for i in $(seq 100); do [ -S $d/run/pulse/native ] && "
                          "return 0; sleep 0.05; done; return 1; }; ";
    if (server == Server::kPulseAudio)
        return prelude +
               "start_server() { mkdir -p $d/run/pulse; HOME=$d XDG_RUNTIME_DIR=$d/run "
               "PULSE_RUNTIME_PATH=$d/run/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 "
               "--disallow-exit "
               "--load=\"module-native-protocol-unix socket=$d/run/pulse/native auth-anonymous=1\" "
               "--load=\"module-null-sink sink_name=follow sink_properties=device.description=Follow\" "
               "--log-target=file:$d/pulse.log >/dev/null 2>&1 & echo $! > $d/pids; disown; "
               "wait_socket; }; "
               "stop_server() { for p in $(cat $d/pids); do kill -9 $p; while kill -0 $p "
               "2>/dev/null; do sleep 0.05; done; done; rm -f $d/run/pulse/native; }; ";
    // PipeWire needs a session bus and its session manager to link streams to the sink.
    return prelude +
           "start_server() { export HOME=$d XDG_RUNTIME_DIR=$d/run PULSE_RUNTIME_PATH=$d/run/pulse; "
           "dbus-daemon --session --fork --print-address=1 --print-pid=1 > $d/dbus; "
           "export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p $d/dbus); sed -n 2p $d/dbus > $d/pids; "
           "pipewire > $d/pw.log 2>&1 & echo $! >> $d/pids; disown; sleep 0.3; "
           "wireplumber > $d/wp.log 2>&1 & echo $! >> $d/pids; disown; "
           // The sink exists before clients can connect, as a desktop's devices do.
           "pw-cli create-node adapter \"{ factory.name=support.null-audio-sink "
           "node.name=follow node.description=Follow media.class=Audio/Sink "
           "object.linger=true audio.position=[FL FR] }\" >/dev/null || return 1; "
           "pipewire-pulse > $d/pp.log 2>&1 & echo $! >> $d/pids; disown; wait_socket; }; "
           "stop_server() { for p in $(cat $d/pids); do kill -9 $p; while kill -0 $p "
           "2>/dev/null; do sleep 0.05; done; done; rm -f $d/run/pulse/native; }; ";
}

class SoundServer : public testing::TestWithParam<Server>
{
protected:
    void SetUp() override
    {
        if (!have_server(GetParam()))
            GTEST_SKIP() << server_name(GetParam()) << " is not installed";
        dir = test_directory();
    }

    // Runs script after the prelude; its exit status.
    int Run(const std::string& script) const
    {
        return run("bash -c '" + private_server_prelude(dir, GetParam()) + script + "'");
    }

    std::string dir;
};

struct Notice
{
    std::string what; // "lost" or "restored"
    double at = 0;    // seconds since the probe started
};

// The probe's notices, in order, and its closing line's buffer count.
std::vector<Notice> notices_of(const std::string& path, int* buffers)
{
    std::vector<Notice> notices;
    for (const std::string& line : lines_of(path)) {
        char what[16] = {};
        double at = 0;
        int count = 0, rate = 0, channels = 0;
        size_t size = 0;
        if (std::sscanf(line.c_str(), "%15s %lf %d", what, &at, &count) == 3 &&
            (std::strcmp(what, "lost") == 0 || std::strcmp(what, "restored") == 0))
            notices.push_back({what, at});
        else if (std::sscanf(line.c_str(), "%d %d %zu %d", &rate, &channels, &size, &count) == 4)
            *buffers = count;
    }
    return notices;
}

double number_in(const std::string& path)
{
    const std::vector<std::string> lines = lines_of(path);
    return lines.empty() ? 0 : std::atof(lines[0].c_str());
}

// Whether a second of the 1 kHz tone (at the probe's 0.5) is in the left channel of a float32
// stereo recording (stereo: servers fold channels down to mono differently).
testing::AssertionResult holds_tone(const std::string& path)
{
    const std::vector<uint8> bytes = read_file(path);
    std::vector<float> samples(bytes.size() / 8);
    for (size_t i = 0; i < samples.size(); ++i)
        std::memcpy(&samples[i], bytes.data() + 8 * i, 4);
    double rms = 0;
    const double share = best_tone_share(samples, 1000.0, 44100, &rms);
    if (share > 0.95 && rms > 0.3 && rms < 0.4)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << samples.size() << " samples recorded, best share "
                                       << share << ", RMS " << rms;
}

} // namespace

// The server dies during playback and comes back: the player goes on in real time meanwhile
// (its buffers keep coming), is told both times, and the tone is heard again through the new
// server within 2 s of its start.
TEST_P(SoundServer, OutputFollowsTheServerAwayAndBack)
{
    const std::string script =
        "start_server || exit 10; now > $d/launch; "
        "SDL_AUDIODRIVER=pulseaudio DOLMETS_AUDIO_OUT=sdl ASAN_OPTIONS=detect_leaks=0 " +
        probe() + " follow 9 1000 > $d/out.txt 2> $d/err.txt & P=$!; "
        "sleep 2; stop_server; sleep 1.5; start_server || exit 11; now > $d/restart; "
        "parec -d follow.monitor --format=float32le --rate=44100 --channels=2 "
        "--latency-msec=20 --raw > $d/monitor.raw & R=$!; "
        "wait $P; S=$?; kill $R; wait $R; exit $S";
    ASSERT_EQ(Run(script), 0);
    EXPECT_TRUE(lines_of(dir + "/err.txt").empty());

    int buffers = 0;
    const std::vector<Notice> notices = notices_of(dir + "/out.txt", &buffers);
    ASSERT_EQ(notices.size(), 2u) << "expected one loss and one return";
    EXPECT_EQ(notices[0].what, "lost");
    EXPECT_EQ(notices[1].what, "restored");
    const double restart = number_in(dir + "/restart") - number_in(dir + "/launch");
    EXPECT_LT(notices[1].at - restart, 2.0) << "reconnected too late";
    // While there was no server the buffers went on in real time (1024 frames each).
    EXPECT_GT(buffers, int(1.5 * 44100 / 1024)) << "playback stopped while the server was gone";
    EXPECT_TRUE(holds_tone(dir + "/monitor.raw")) << "no sound through the restarted server";
}

// Started while no server runs, the output plays to nowhere with one line on standard error
// and connects by itself within 2 s once a server appears.
TEST_P(SoundServer, OutputConnectsWhenAServerAppearsLater)
{
    const std::string script =
        "now > $d/launch; "
        "SDL_AUDIODRIVER=pulseaudio DOLMETS_AUDIO_OUT=sdl ASAN_OPTIONS=detect_leaks=0 " +
        probe() + " follow 7 1000 > $d/out.txt 2> $d/err.txt & P=$!; "
        "sleep 1.5; start_server || exit 11; now > $d/restart; "
        "parec -d follow.monitor --format=float32le --rate=44100 --channels=2 "
        "--latency-msec=20 --raw > $d/monitor.raw & R=$!; "
        "wait $P; S=$?; kill $R; wait $R; exit $S";
    ASSERT_EQ(Run(script), 0);
    const std::vector<std::string> err = lines_of(dir + "/err.txt");
    ASSERT_EQ(err.size(), 1u);
    EXPECT_NE(err[0].find("until one appears"), std::string::npos) << err[0];

    int buffers = 0;
    const std::vector<Notice> notices = notices_of(dir + "/out.txt", &buffers);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].what, "restored");
    const double start = number_in(dir + "/restart") - number_in(dir + "/launch");
    EXPECT_LT(notices[0].at - start, 2.0) << "connected too late";
    EXPECT_TRUE(holds_tone(dir + "/monitor.raw")) << "no sound through the new server";
}

// The inputs are read afresh: a sink's monitor appears as "Monitor of NAME" when the sink is
// loaded while the program runs, and goes when it is unloaded.
TEST_P(SoundServer, InputsAreReadAfreshWithMonitorsOfTheOutputs)
{
    const std::string script =
        "start_server || exit 10; "
        "SDL_AUDIODRIVER=pulseaudio DOLMETS_AUDIO_IN=sdl ASAN_OPTIONS=detect_leaks=0 " +
        probe() + " inputs 4 > $d/out.txt 2> $d/err.txt & P=$!; sleep 1.5; "
        "M=$(pactl load-module module-null-sink sink_name=extra "
        "sink_properties=device.description=Extra) || exit 12; sleep 1.2; "
        "pactl unload-module $M; wait $P";
    ASSERT_EQ(Run(script), 0);
    const std::vector<std::string> lists = lines_of(dir + "/out.txt");
    const std::vector<std::string> expected = {
        "Default audio input|Monitor of Follow",
        "Default audio input|Monitor of Follow|Monitor of Extra",
        "Default audio input|Monitor of Follow",
    };
    EXPECT_EQ(lists, expected);
}

// A monitor source records what another client plays into its sink.
TEST_P(SoundServer, RecordsWhatAnotherClientPlaysThroughAMonitor)
{
    const std::string script =
        "start_server || exit 10; "
        "sox -n -r 44100 -c 2 -b 16 -e signed -t raw - synth 6 sine 1000 vol 0.5 | "
        "pacat --device=follow --format=s16le --rate=44100 --channels=2 --raw & PL=$!; sleep 0.5; "
        "SDL_AUDIODRIVER=pulseaudio DOLMETS_AUDIO_IN=sdl ASAN_OPTIONS=detect_leaks=0 " +
        probe() + " record 4 1000 \"Monitor of Follow\" > $d/out.txt 2> $d/err.txt; S=$?; "
        "kill $PL; wait $PL; exit $S";
    ASSERT_EQ(Run(script), 0);
    size_t frames = 0;
    double share = 0, rms = 0;
    ASSERT_TRUE(read_recording(dir + "/out.txt", &frames, &share, &rms));
    EXPECT_GT(frames, 44100u);
    EXPECT_GT(share, 0.95);
    EXPECT_NEAR(rms, 0.3536, 0.05); // the tone's RMS at half of full scale
}

// The output's stream on the sound server is named after the program, with the music role,
// and exists only while something plays (given back a few seconds after a stop).
TEST_P(SoundServer, StreamIsNamedAndOpenOnlyWhilePlaying)
{
    const std::string list =
        "pactl list sink-inputs | grep -E \"^\\s+(application.name|media.role|media.name) =\"";
    const std::string script =
        "start_server || exit 10; "
        "SDL_AUDIODRIVER=pulseaudio DOLMETS_AUDIO_OUT=sdl ASAN_OPTIONS=detect_leaks=0 " +
        probe() + " pause 1.5 5 2> $d/err.txt & P=$!; "
        "sleep 1; " + list + " > $d/playing.txt; sleep 5; " + list + " > $d/idle.txt; "
        "sleep 1.2; " + list + " > $d/again.txt; "
        "wait $P";
    ASSERT_EQ(Run(script), 0);
    const std::vector<std::string> expected = {
        "\t\tmedia.name = \"Dolmets\"",
        "\t\tapplication.name = \"Dolmets\"",
        "\t\tmedia.role = \"music\"",
    };
    std::vector<std::string> playing = lines_of(dir + "/playing.txt");
    std::vector<std::string> again = lines_of(dir + "/again.txt");
    std::sort(playing.begin(), playing.end());
    std::sort(again.begin(), again.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(playing, sorted);
    EXPECT_TRUE(lines_of(dir + "/idle.txt").empty()) << "a stream stayed open while idle";
    EXPECT_EQ(again, sorted);
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundServer,
                         testing::Values(Server::kPulseAudio, Server::kPipeWire),
                         [](const testing::TestParamInfo<Server>& info) {
                             return server_name(info.param);
                         });

TEST(FileAudioDriver, CompletesTheHeaderWhenTheProcessExitsWhilePlaying)
{
    const std::string dir = test_directory();
    const std::string path = dir + "/exit.wav";
    ASSERT_EQ(run("DOLMETS_AUDIO_OUT=file:" + path + " ASAN_OPTIONS=detect_leaks=0 " + probe() +
                  " play-exit 1.2 1000"),
              0);
    int32 channels = 0, rate = 0;
    const std::vector<float> samples = read_float_wav(path, &channels, &rate);
    // The header's data size matches the file exactly (read_float_wav refuses more), and
    // covers whole buffers of the sine.
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(read_file(path).size(), 58 + samples.size() * 4);
    EXPECT_EQ(samples.size() % (1024 * 2), 0u);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100);
    double rms = 0;
    std::vector<float> left;
    for (size_t i = 0; i < samples.size(); i += 2)
        left.push_back(samples[i]);
    EXPECT_GT(best_tone_share(left, 1000.0, 44100, &rms), 0.99);
}
