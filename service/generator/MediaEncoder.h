/*
 * Declares an encoder that keeps an ffmpeg program name and a font file path given to its
 * constructor. Each of its three public const calls takes a work folder and a target path, returns
 * bool and has a std::string* error parameter, the same shape as ProcessRunner::run. video takes a
 * vector of SentenceTiming and a millisecond duration, the types that SpeechTrack::timings() and
 * durationMs() return.
 */
#pragma once

#include "ContentSources.h"
#include "SpeechTrack.h"

#include <filesystem>
#include <string>
#include <vector>

// Turns speech tracks into MP3 and MP4 files and draws the thumbnails, all through ffmpeg.
// Without a font file the pictures carry no text.
class MediaEncoder
{
public:
    // One line of text for picture; size and color fall back to 20 and "white" when a caller sets
    // only text and y.
    struct TextLine
    {
        std::string text;
        int size = 20;
        std::string color = "white";
        std::string y; // ffmpeg expression
    };

    MediaEncoder(std::string ffmpeg, std::string fontFile);

    bool mp3(const std::filesystem::path& workFolder, const std::filesystem::path& target,
             std::string* error) const;
    bool video(const std::filesystem::path& workFolder, const ArticleSource& article,
               const ChannelSource& channel, const std::vector<SentenceTiming>& timings, int durationMs,
               const std::filesystem::path& target, std::string* error) const;
    bool picture(const std::filesystem::path& workFolder, const std::string& stem, const std::string& color,
                 int width, int height, const std::vector<TextLine>& lines,
                 const std::filesystem::path& target, std::string* error) const;

private:
    std::string drawText(const std::filesystem::path& workFolder, const std::string& fileName,
                         const std::string& text, int size, const std::string& color, const std::string& x,
                         const std::string& y, const std::string& enable) const;
    bool runFfmpeg(const std::vector<std::string>& arguments, const std::filesystem::path& workFolder,
                   const std::string& logName, std::string* error) const;

    std::string m_ffmpeg;
    std::string m_fontFile;
};
