/*
 * Runs ffmpeg to turn a work folder's speech.wav into an MP3 or a still-image MP4, and to draw
 * single-frame pictures with text. Every run goes through runFfmpeg, which adds fixed options and
 * hands the work folder and a per-run log file to ProcessRunner. Text reaches drawtext only
 * through files written into the work folder, and each filter graph is itself written to a script
 * file, so sentence text never enters the filter syntax. Without a usable font file drawText
 * returns nothing, and pictures and video are produced without text.
 */
#include "MediaEncoder.h"

#include "ProcessRunner.h"
#include "Utf8Text.h"

#include <cstdio>
#include <fstream>

namespace {

// Turns "#RRGGBB" into ffmpeg's "0xRRGGBB" form, e.g. "#1E88E5" becomes "0x1E88E5"; the leading
// '#' is dropped unchecked.
std::string ffmpegColor(const std::string& hash)
{
    return "0x" + hash.substr(1);
}

// Milliseconds as seconds with three decimals, e.g. 12345 gives "12.345" and 800 gives "0.800".
std::string seconds(int ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d", ms / 1000, ms % 1000);
    return text;
}

bool writeText(const std::filesystem::path& path, const std::string& text, std::string* error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

} // namespace

// An empty or cleared font path makes every drawText call return an empty filter, so outputs come
// out without text instead of failing.
MediaEncoder::MediaEncoder(std::string ffmpeg, std::string fontFile)
    : m_ffmpeg(std::move(ffmpeg)), m_fontFile(std::move(fontFile))
{
    // The path goes into a filter description; one with quoting characters is not worth the risk.
    if (m_fontFile.find_first_of("':\\,;[]") != std::string::npos)
        m_fontFile.clear();
}

bool MediaEncoder::runFfmpeg(const std::vector<std::string>& arguments,
                             const std::filesystem::path& workFolder, const std::string& logName,
                             std::string* error) const
{
    // -nostdin keeps ffmpeg from reading input, -loglevel error limits the log to errors, and -y
    // overwrites existing outputs instead of prompting.
    std::vector<std::string> command{m_ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return ProcessRunner::run(command, workFolder, workFolder / logName, error);
}

std::string MediaEncoder::drawText(const std::filesystem::path& workFolder, const std::string& fileName,
                                   const std::string& text, int size, const std::string& color,
                                   const std::string& x, const std::string& y,
                                   const std::string& enable) const
{
    // A failed text-file write is treated like a missing font: the filter is skipped and the
    // reason discarded.
    std::string ignored;
    if (m_fontFile.empty() || !writeText(workFolder / fileName, text, &ignored))
        return {};
    // fileName has no folder, the same way the commands name speech.wav and the filter script, so
    // all of them resolve from the one work folder. expansion=none stops drawtext treating %
    // sequences in the text as expansions.
    std::string filter = "drawtext=fontfile='" + m_fontFile + "':textfile='" + fileName +
                         "':expansion=none:fontsize=" + std::to_string(size) + ":fontcolor=" + color +
                         ":line_spacing=8:x=" + x + ":y=" + y;
    if (!enable.empty())
        filter += ":enable='" + enable + "'";
    return filter;
}

bool MediaEncoder::mp3(const std::filesystem::path& workFolder, const std::filesystem::path& target,
                       std::string* error) const
{
    // Speech at 32 kbit/s; -map_metadata -1 and the bitexact flags keep metadata and encoder
    // version tags out of the file.
    return runFfmpeg({"-i", "speech.wav", "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a",
                      "+bitexact", "-c:a", "libmp3lame", "-b:a", "32k", target.string()},
                     workFolder, "mp3.log", error);
}

bool MediaEncoder::video(const std::filesystem::path& workFolder, const ArticleSource& article,
                         const ChannelSource& channel, const std::vector<SentenceTiming>& timings,
                         int durationMs, const std::filesystem::path& target, std::string* error) const
{
    // A still picture in the channel's colour: the title above, the current sentence and its
    // translation in the middle, shown from its start until the next one starts.
    std::vector<std::string> filters;
    filters.push_back(drawText(workFolder, "title.txt", Utf8Text::wrap(article.title, 40), 34, "white",
                               "(w-text_w)/2", "40", {}));
    // The loop stops at whichever is shorter, sentences or timings. Example: starts 0 and 2500
    // with durationMs 6000 give between(t,0.000,2.500) and between(t,2.500,6.000).
    for (std::size_t i = 0; i < article.sentences.size() && i < timings.size(); ++i) {
        const int from = timings[i].startMs;
        const int to = i + 1 < timings.size() ? timings[i + 1].startMs : durationMs;
        const std::string enable = "between(t," + seconds(from) + "," + seconds(to) + ")";
        const std::string n = std::to_string(i);
        filters.push_back(drawText(workFolder, "text" + n + ".txt",
                                   Utf8Text::wrap(article.sentences[i].text, 38), 30, "white", "(w-text_w)/2",
                                   "h*0.30", enable));
        filters.push_back(drawText(workFolder, "translation" + n + ".txt",
                                   Utf8Text::wrap(article.sentences[i].translation, 26), 26, "0xFFE082",
                                   "(w-text_w)/2", "h*0.62", enable));
    }
    filters.push_back(
        drawText(workFolder, "brand.txt", "Miravela · " + channel.title, 18, "0xCFD8DC", "24", "h-40", {}));
    // Empty filters are skipped and the rest are chained with ",\n" onto the one video input; when
    // none remain, "null" passes the frames through so the script is still valid.
    std::string graph;
    for (const std::string& filter : filters) {
        if (filter.empty())
            continue;
        graph += (graph.empty() ? "" : ",\n") + filter;
    }
    if (graph.empty())
        graph = "null";
    if (!writeText(workFolder / "video.filter", graph + "\n", error))
        return false;
    // The colour source runs at 10 frames per second for exactly durationMs at 854x480; -shortest
    // ends the output at the shorter of the video and the speech.
    return runFfmpeg({"-f",
                      "lavfi",
                      "-i",
                      "color=c=" + ffmpegColor(channel.color) + ":s=854x480:r=10:d=" + seconds(durationMs),
                      "-i",
                      "speech.wav",
                      "-filter_script:v",
                      "video.filter",
                      "-map",
                      "0:v",
                      "-map",
                      "1:a",
                      "-c:v",
                      "libx264",
                      "-preset",
                      "veryfast",
                      "-tune",
                      "stillimage",
                      "-crf",
                      "28",
                      "-pix_fmt",
                      "yuv420p",
                      "-c:a",
                      "aac",
                      "-b:a",
                      "48k",
                      "-shortest",
                      "-movflags",
                      "+faststart",
                      "-map_metadata",
                      "-1",
                      "-fflags",
                      "+bitexact",
                      "-flags",
                      "+bitexact",
                      target.string()},
                     workFolder, "video.log", error);
}

bool MediaEncoder::picture(const std::filesystem::path& workFolder, const std::string& stem,
                           const std::string& color, int width, int height,
                           const std::vector<TextLine>& lines, const std::filesystem::path& target,
                           std::string* error) const
{
    // Every picture starts with a translucent black band over the bottom 28% of the frame, drawn
    // first so the text lies on top; the graph is therefore never empty.
    std::string graph = "drawbox=x=0:y=ih*0.72:w=iw:h=ih*0.28:color=black@0.25:t=fill";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string filter =
            drawText(workFolder, stem + "-line" + std::to_string(i) + ".txt", lines[i].text, lines[i].size,
                     lines[i].color, "(w-text_w)/2", lines[i].y, {});
        if (!filter.empty())
            graph += ",\n" + filter;
    }
    if (!writeText(workFolder / (stem + ".filter"), graph + "\n", error))
        return false;
    // A one-second colour source at one frame per second gives one frame; -frames:v 1 and -update
    // 1 write that single image to target.
    return runFfmpeg({"-f", "lavfi", "-i",
                      "color=c=" + ffmpegColor(color) + ":s=" + std::to_string(width) + "x" +
                          std::to_string(height) + ":r=1:d=1",
                      "-filter_script:v", stem + ".filter", "-frames:v", "1", "-q:v", "3", "-fflags",
                      "+bitexact", "-flags:v", "+bitexact", "-update", "1", target.string()},
                     workFolder, stem + ".log", error);
}
