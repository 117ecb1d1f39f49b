#pragma once

#include "WavFile.h"

#include <filesystem>
#include <string>
#include <vector>

struct SentenceTiming
{
    int startMs = 0; // where the sentence's speech begins in the track
    int endMs = 0;   // where it ends; the pause to the next sentence follows
};

// One article's speech: every sentence synthesised on its own, its silent edges trimmed, and
// all joined with fixed pauses, so each sentence's start time is known to the sample.
class SpeechTrack
{
public:
    static constexpr int leadInMs = 300;
    static constexpr int pauseMs = 650;
    static constexpr int tailMs = 700;

    bool synthesize(const std::vector<std::string>& sentences, const std::string& voice, int wordsPerMinute,
                    const std::string& espeak, const std::filesystem::path& workFolder, std::string* error);

    const WavFile& audio() const { return m_audio; }
    const std::vector<SentenceTiming>& timings() const { return m_timings; }
    int durationMs() const;

private:
    int toMs(std::size_t samples) const;

    WavFile m_audio;
    std::vector<SentenceTiming> m_timings;
};
