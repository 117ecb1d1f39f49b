#!/usr/bin/env bash
# A bounded load run against the sample service on loopback: requests per second and the service's
# peak memory for a signed JSON listing and for a 5 MB media file, at 1, 50 and 500 connections.
# Each run lasts DURATION seconds (default 5) with wrk; the service runs alone for each size so its
# peak (VmHWM) belongs to that run.
#
# Usage: bench/service/service_load.sh [build-dir]   (default: build/; needs miravela-service built,
#        wrk, curl and openssl, which scripts/bootstrap installs)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="$(cd "${1:-${MIRAVELA_BUILD_DIR:-$root/build}}" && pwd)"
service="$build_dir/bin/miravela-service"
duration="${DURATION:-5}"
for tool in wrk openssl; do
    command -v "$tool" >/dev/null || { echo "service_load: $tool is missing (scripts/bootstrap installs it)" >&2; exit 1; }
done
[ -x "$service" ] || { echo "service_load: build miravela-service first ($service)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/miravela-load.XXXXXX")"
service_pid=""
cleanup() { [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# The sample content with its first media file grown to 5 MB (the service streams what it lists).
cp -r "$build_dir/bin/service-content" "$work/content"
media="$(cd "$work/content" && ls media/*.mp3 | head -n 1)"
head -c $((5 * 1024 * 1024)) /dev/urandom >"$work/content/$media"

start_service() {
    "$service" --address 127.0.0.1 --port 0 --content "$work/content" --state "$work/state" --quiet \
        >"$work/service.out" 2>&1 &
    service_pid=$!
    for _ in $(seq 1 100); do
        port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/service.out")"
        [ -n "$port" ] && return 0
        sleep 0.1
    done
    echo "service_load: the service did not start" >&2
    cat "$work/service.out" >&2
    exit 1
}

stop_service() {
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
    service_pid=""
}

# The header the client's signing adds, for one path (valid for 300 s around now).
authorization() {
    local path="$1" stamp urlsign
    stamp="$(printf '%s' $(( $(date +%s) + 19820711 )) | base64 -w0)"
    urlsign="$(printf '%s' ":$port$path" | openssl dgst -sha1 -hmac '%8Rkotv5Mbq41x' -binary | base64 -w0)"
    printf 'QYN %s' "$(printf '{"t":"%s","token":"","urlsign":"%s","userid":""}' "$stamp" "$urlsign" | base64 -w0)"
}

run() {
    local label="$1" path="$2" connections="$3" header="" threads rate peak status
    threads=$(( connections < 2 ? 1 : 2 ))
    start_service
    [ "$label" = listing ] && header="Authorization: $(authorization "$path")"
    status="$(curl -s -o /dev/null -w '%{http_code}' ${header:+-H "$header"} "http://127.0.0.1:$port$path")"
    [ "$status" = 200 ] || { echo "service_load: $path answered $status, not 200" >&2; exit 1; }
    rate="$(wrk -t "$threads" -c "$connections" -d "${duration}s" --timeout 10s ${header:+-H "$header"} \
        "http://127.0.0.1:$port$path" | awk '/Requests\/sec/ {print $2}')"
    peak="$(awk '/VmHWM/ {print $2}' "/proc/$service_pid/status")"
    stop_service
    printf '%-8s %5s connections: %10s requests/s, peak RSS %6d MB\n' "$label" "$connections" "$rate" \
        $(( peak / 1024 ))
}

echo "service_load: ${duration}s per run, 5 MB file /$media"
for connections in 1 50 500; do
    run listing /api/v4/lumo/channels "$connections"
    run file "/$media" "$connections"
done
