/*
 * Groups the string constants mpv takes into property, option and command names, plus the name and
 * id an unload hook is registered under. Each is a constexpr char array, so it converts to const
 * char* at mpv calls and to QString where the controller's slots take one.
 */
#pragma once

// Names the media engine hands to mpv: properties, options and commands, kept in one place so
// a typo cannot hide in a call site.
namespace MpvProperty {
// Names are spelt exactly as mpv expects, hyphens included; a wrong name is still accepted by the
// compiler and only fails at run time with an mpv error.
constexpr char TimePos[] = "time-pos";
constexpr char Pause[] = "pause";
constexpr char MediaTitle[] = "media-title";
constexpr char ChapterMetadata[] = "chapter-metadata";
constexpr char TrackList[] = "track-list";
constexpr char ChapterList[] = "chapter-list";
constexpr char Duration[] = "duration";
constexpr char EstimatedVfFps[] = "estimated-vf-fps";
constexpr char AvSync[] = "avsync";
constexpr char FrameDropCount[] = "frame-drop-count";
constexpr char DecoderFrameDropCount[] = "decoder-frame-drop-count";
constexpr char AudioBitrate[] = "audio-bitrate";
constexpr char VideoBitrate[] = "video-bitrate";
constexpr char PausedForCache[] = "paused-for-cache";
constexpr char Metadata[] = "metadata";
constexpr char AudioDeviceList[] = "audio-device-list";
constexpr char Filename[] = "filename";
constexpr char FileFormat[] = "file-format";
constexpr char FileSize[] = "file-size";
constexpr char FileDateCreated[] = "file-date-created";
constexpr char Format[] = "format";
constexpr char Path[] = "path";
constexpr char Seekable[] = "seekable";

constexpr char Width[] = "width";
constexpr char Height[] = "height";
constexpr char ProtocolList[] = "protocol-list";
constexpr char Playlist[] = "playlist";
constexpr char Volume[] = "volume";
constexpr char Speed[] = "speed";
constexpr char Mute[] = "mute";
constexpr char AbLoopA[] = "ab-loop-a";
constexpr char AbLoopB[] = "ab-loop-b";
// aid, sid and vid are mpv's names for the selected audio, subtitle and video track ids.
constexpr char AudioId[] = "aid";
constexpr char SubtitleId[] = "sid";
constexpr char VideoId[] = "vid";
constexpr char Chapter[] = "chapter";
constexpr char MpvVersion[] = "mpv-version";
constexpr char EofReached[] = "eof-reached";
} // namespace MpvProperty

namespace MpvOption {
constexpr char Scripts[] = "scripts";
constexpr char LoadStatsOverlay[] = "load-stats-overlay";
constexpr char AudioOutput[] = "ao";
constexpr char NoAudio[] = "no-audio";
constexpr char AudioFallbackToNull[] = "audio-fallback-to-null";
constexpr char VideoOutput[] = "vo";
constexpr char NoVideo[] = "no-video";
constexpr char Ytdl[] = "ytdl";
constexpr char AudioClientName[] = "audio-client-name";
constexpr char SubFiles[] = "sub-files";
constexpr char DemuxerMaxBytes[] = "demuxer-max-bytes";
constexpr char DemuxerMaxBackBytes[] = "demuxer-max-back-bytes";
} // namespace MpvOption

namespace MpvCommand {
// A command name goes first in the list passed to command or commandAsync, followed by its
// arguments.
constexpr char LoadFile[] = "loadfile";
constexpr char Stop[] = "stop";
constexpr char FrameStep[] = "frame_step";
constexpr char FrameBackStep[] = "frame_back_step";
constexpr char Seek[] = "seek";
constexpr char SubAdd[] = "sub-add";
constexpr char ShowText[] = "show_text";
constexpr char ScriptBinding[] = "script-binding";
constexpr char ScreenshotToFile[] = "screenshot-to-file";
} // namespace MpvCommand

// The reply id the unload hook is registered under; it comes back as the second argument of the
// hook's message.
constexpr int UnloadHookId = 200211883;
// This name and UnloadHookId together make up one addHook(name, id) registration.
constexpr char UnloadHookName[] = "on_unload";
