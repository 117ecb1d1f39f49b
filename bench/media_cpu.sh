#!/usr/bin/env bash
# Playback CPU of the media engine against the mpv command-line player, in steady state: each
# player is started, left WARMUP seconds to get going, then its CPU time (user + system, all
# threads, from /proc/<pid>/stat) is read over WINDOW seconds and it is stopped. Runs are paired
# (engine, then mpv, alternating who goes first) so the machine's load weighs on both alike; each
# pair gives a ratio engine / mpv, and min/median/max of the ratios are printed (goal: at most 1.1).
#
#   audio   the engine widget (bench_media_player) on a 60 s MP3 against mpv on the same file;
#   video   the engine widget shown at 854x480 on a 60 s 480p30 H.264 + AAC file against mpv;
#   program the whole program (pages_bench --measure-play: main window, pages, the sample service
#           on loopback) playing the first sample article, against mpv playing its media file.
#
# Usage: bench/media_cpu.sh [build-dir]   (default: build/; needs bench_media_player, pages_bench,
#        miravela-service built, ffmpeg, mpv and xvfb-run). PAIRS=n (default 5), WARMUP=s (default 4),
#        WINDOW=s (default 15), CASES="audio video program" chooses what runs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(cd "${1:-${MIRAVELA_BUILD_DIR:-$root/build}}" && pwd)"
player="$build_dir/bin/bench_media_player"
pages="$build_dir/bin/pages_bench"
pairs="${PAIRS:-5}"
warmup="${WARMUP:-4}"
window="${WINDOW:-15}"
cases="${CASES:-audio video program}"

if [ -z "${MIRAVELA_BENCH_IN_XVFB:-}" ]; then
    export MIRAVELA_BENCH_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "${BASH_SOURCE[0]}" "$build_dir"
fi

for tool in ffmpeg mpv; do
    command -v "$tool" >/dev/null || { echo "media_cpu: $tool is missing (scripts/bootstrap installs it)" >&2; exit 1; }
done
for binary in "$player" "$pages"; do
    [ -x "$binary" ] || { echo "media_cpu: build $(basename "$binary") first ($binary)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/miravela-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" LIBGL_ALWAYS_SOFTWARE=1

audio="$work/audio-60s.mp3"
video="$work/video-60s-480p.mp4"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=60" -ac 2 \
    -c:a libmp3lame -b:a 128k "$audio"
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=854x480:rate=30:duration=60" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=60" -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$video"
# The article the program opens first: the first of the first channel of the sample content.
article_media="$(python3 -c '
import json, sys
catalog = json.load(open(sys.argv[1]))
first = catalog["channels"][0]["uuid"]
article = next(a for a in catalog["articles"] if a["channel_uuid"] == first)
print(article["media_file"])' "$build_dir/bin/service-content/catalog.json")"
article_media="$build_dir/bin/service-content/$article_media"

# The options both players get: no audio device here, and the engine's own stats script in place
# of mpv's built-in one; the command-line player's on-screen controller is off (the engine has none).
# mpv's own OpenGL output refuses a software renderer unless told (--gpu-sw); the render API the
# engine uses draws with it regardless.
export MIRAVELA_MPV_OPTIONS="ao=null"
mpv_options=(--no-config --ao=null --vo=gpu --gpu-sw --hwdec=no --no-osc --load-stats-overlay=no
             --load-osd-console=no --script="$build_dir/bin/scripts/stats.lua" --geometry=854x480
             --no-terminal)

ticks_per_second="$(getconf CLK_TCK)"
# CPU ticks (user + system) of a process so far; the fields after the command name.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); split($0, f, " "); print f[12] + f[13] }' "/proc/$1/stat"; }

# Starts a command, waits for its start-up, prints its CPU seconds per second over the window.
# A command that says when it is playing (a line "playing" on stdout) is timed from then on.
steady_cpu() {
    local pid before after
    rm -f "$work/said"
    "$@" >"$work/said" 2>"$work/errors" &
    pid=$!
    for _ in $(seq 1 300); do
        grep -q '^playing' "$work/said" 2>/dev/null && break
        [ "$1" = mpv ] && break
        sleep 0.1
    done
    sleep "$warmup"
    before="$(cpu_ticks "$pid")"
    sleep "$window"
    after="$(cpu_ticks "$pid")"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v b="$before" -v a="$after" -v t="$ticks_per_second" -v w="$window" \
        'BEGIN { printf "%.4f\n", (a - b) / t / w }'
}

spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f / %.3f / %.3f", v[1], v[int(NR / 2) + 1], v[NR] }'; }

run() {
    local label="$1" i engine mpv_cpu
    shift
    local -a engine_command=()
    while [ "$1" != "--" ]; do engine_command+=("$1"); shift; done
    shift
    : >"$work/pairs"
    for ((i = 0; i < pairs; i++)); do
        if ((i % 2 == 0)); then
            engine="$(steady_cpu "${engine_command[@]}")"
            mpv_cpu="$(steady_cpu mpv "${mpv_options[@]}" "$@")"
        else
            mpv_cpu="$(steady_cpu mpv "${mpv_options[@]}" "$@")"
            engine="$(steady_cpu "${engine_command[@]}")"
        fi
        echo "$engine $mpv_cpu" >>"$work/pairs"
    done
    printf "%-8s engine %s  mpv %s CPU s/s   ratio %s (min/median/max of %d pairs)\n" "$label" \
        "$(cut -d' ' -f1 "$work/pairs" | spread)" "$(cut -d' ' -f2 "$work/pairs" | spread)" \
        "$(awk '{ printf "%.4f\n", $1 / $2 }' "$work/pairs" | spread)" "$pairs"
}

echo "Media engine vs mpv $(mpv --version | head -1 | cut -d' ' -f2): steady CPU over ${window} s after" \
     "${warmup} s of playback, ${pairs} alternating pairs; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for name in $cases; do
    case "$name" in
        audio) run audio "$player" "$audio" --playing -- "$audio" ;;
        video) run video "$player" "$video" --video --playing -- "$video" ;;
        program) run program "$pages" --measure-play -- "$article_media" ;;
    esac
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
