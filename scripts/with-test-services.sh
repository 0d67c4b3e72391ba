#!/usr/bin/env bash
# with-test-services.sh COMMAND...: runs COMMAND with a private virtual X display (Xvfb) and a
# private PulseAudio server with a null sink, both stopped afterwards. Tests that need them read
# DOLMETS_TEST_DISPLAY and DOLMETS_TEST_PULSE_SERVER; everything else runs headless.
set -uo pipefail
work=$(mktemp -d /tmp/dolmets-test-services.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

if command -v Xvfb >/dev/null; then
    for n in $(seq 90 140); do
        [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
        # -noreset: without it the server resets whenever its last client leaves (a program a
        # test killed), and a program starting during the reset finds no display.
        Xvfb :$n -screen 0 1600x1000x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
        pids+=($!)
        for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
        [ -e /tmp/.X11-unix/X$n ] && export DOLMETS_TEST_DISPLAY=:$n
        break
    done
fi

if command -v pulseaudio >/dev/null; then
    export PULSE_RUNTIME_PATH="$work/pulse" XDG_RUNTIME_DIR="$work"
    mkdir -p "$PULSE_RUNTIME_PATH"
    chmod 700 "$work"
    HOME="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
        --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
        --load="module-null-sink sink_name=dolmets_test" \
        --log-target=file:"$work/pulse.log" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -S "$work/pulse/native" ] && break; sleep 0.1; done
    [ -S "$work/pulse/native" ] && export DOLMETS_TEST_PULSE_SERVER="unix:$work/pulse/native"
    export PULSE_CLIENTCONFIG="$(cd "$(dirname "$0")" && pwd)/test-pulse-client.conf"
fi

"$@"
