#!/usr/bin/env bash
# CPU time (user + system) of the media engine against the mpv command-line player, on the same
# files with the same options, under one virtual X server with software OpenGL:
#   a 60 s audio file (MP3) and a 30 s 480p30 video file (H.264 + AAC).
# Prints both ratios (engine / mpv; the goal is at most 1.2) and the dropped frames of each.
#
# Usage: bench/media_cpu.sh [build-dir]   (default: build/; needs bench_media_player built,
#        ffmpeg, mpv and xvfb-run; REPEAT=n runs each measurement n times and keeps the lowest)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(cd "${1:-${MIRAVELA_BUILD_DIR:-$root/build}}" && pwd)"
player="$build_dir/bin/bench_media_player"
repeat="${REPEAT:-1}"

if [ -z "${MIRAVELA_BENCH_IN_XVFB:-}" ]; then
    export MIRAVELA_BENCH_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "${BASH_SOURCE[0]}" "$build_dir"
fi

for tool in ffmpeg mpv; do
    command -v "$tool" >/dev/null || { echo "media_cpu: $tool is missing (scripts/bootstrap installs it)" >&2; exit 1; }
done
[ -x "$player" ] || { echo "media_cpu: build bench_media_player first ($player)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/miravela-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" LIBGL_ALWAYS_SOFTWARE=1

audio="$work/audio-60s.mp3"
video="$work/video-30s-480p.mp4"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=60" -ac 2 \
    -c:a libmp3lame -b:a 128k "$audio"
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=854x480:rate=30:duration=30" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=30" -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$video"

# The options both players get: no audio device here, and the engine's own stats script in place
# of mpv's built-in one; the command-line player's on-screen controller is off (the engine has none).
# mpv's own OpenGL output refuses a software renderer unless told (--gpu-sw); the render API the
# engine uses draws with it regardless.
export MIRAVELA_MPV_OPTIONS="ao=null"
mpv_options=(--no-config --ao=null --vo=gpu --gpu-sw --hwdec=no --no-osc --load-stats-overlay=no
             --load-osd-console=no --script="$build_dir/bin/scripts/stats.lua"
             --script="$root/bench/media/drops.lua" --geometry=854x480 --no-terminal)

TIMEFORMAT="%U %S"
# Runs a command, prints "<cpu seconds> <its stdout+stderr>".
measure() {
    local times output
    { times=$( { time "$@" >"$work/out" 2>&1; } 2>&1 ); } || true
    output="$(grep -E 'drops=' "$work/out" | tail -1)"
    awk -v t="$times" -v o="$output" 'BEGIN { split(t, p, " "); printf "%.3f %s\n", p[1] + p[2], o }'
}

best() { sort -n | head -1; }

run() {
    local label="$1" file="$2" engine_flag="$3" engine mpv_result i
    engine="$(for ((i = 0; i < repeat; i++)); do measure "$player" "$file" $engine_flag; done | best)"
    mpv_result="$(for ((i = 0; i < repeat; i++)); do measure mpv "${mpv_options[@]}" "$file"; done | best)"
    awk -v l="$label" -v e="$engine" -v m="$mpv_result" 'BEGIN {
        split(e, ep, " "); split(m, mp, " ");
        printf "%-12s engine %7.3f s  mpv %7.3f s  ratio %.2f\n", l, ep[1], mp[1], ep[1] / mp[1];
        printf "%-12s engine: %s\n%-12s mpv:    %s\n", "", substr(e, index(e, " ") + 1), "", substr(m, index(m, " ") + 1) }'
}

echo "Media engine vs mpv $(mpv --version | head -1 | cut -d' ' -f2) — CPU time (user+system), lowest of $repeat"
run "audio 60 s" "$audio" ""
run "video 480p" "$video" "--video"
