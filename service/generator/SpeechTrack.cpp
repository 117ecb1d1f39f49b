/*
 * Builds one audio track by running espeak-ng once per sentence, reading each WAV it writes,
 * trimming the silence at both ends and appending the result to m_audio between silent gaps, while
 * recording each sentence's start and end in milliseconds. The first sentence fixes the sample
 * rate and adds the lead-in; each later sentence must match that rate. The joined track is written
 * as speech.wav, and audio(), timings() and durationMs() read whatever synthesize leaves behind.
 */
#include "SpeechTrack.h"

#include "ProcessRunner.h"

#include <cstdlib>
#include <fstream>

namespace {

// Below this amplitude (about -42 dBFS) a sample counts as silence for trimming.
constexpr int silenceThreshold = 260;
// Trimmed speech keeps this much audio before its first loud sample and after its last, clamped to
// the clip's edges.
constexpr int keepBeforeMs = 20;
constexpr int keepAfterMs = 40;

// Truncates toward zero; the product is formed in long long so that it cannot overflow int. At
// 22050 Hz, 300 ms gives 6615 samples.
std::size_t samplesFor(int ms, int rate)
{
    return static_cast<std::size_t>(static_cast<long long>(ms) * rate / 1000);
}

} // namespace

// Rounds to the nearest millisecond by adding half the rate before dividing, so sampleRate must be
// non-zero; 6615 samples at 22050 Hz give 300.
int SpeechTrack::toMs(std::size_t samples) const
{
    return static_cast<int>((static_cast<long long>(samples) * 1000 + m_audio.sampleRate / 2) /
                            m_audio.sampleRate);
}

int SpeechTrack::durationMs() const
{
    // Zero while no sample rate is known, for example before any sentence has been synthesized.
    return m_audio.sampleRate > 0 ? toMs(m_audio.samples.size()) : 0;
}

bool SpeechTrack::synthesize(const std::vector<std::string>& sentences, const std::string& voice,
                             int wordsPerMinute, const std::string& espeak,
                             const std::filesystem::path& workFolder, std::string* error)
{
    m_audio = WavFile();
    m_timings.clear();
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const std::string stem = "sentence" + std::to_string(i);
        {
            // Text goes through a file: nothing in it can be taken for an option.
            std::ofstream text(workFolder / (stem + ".txt"), std::ios::binary | std::ios::trunc);
            text << sentences[i] << '\n';
        }
        if (!ProcessRunner::run({espeak, "-v", voice, "-s", std::to_string(wordsPerMinute), "-w",
                                 stem + ".wav", "-f", stem + ".txt"},
                                workFolder, workFolder / (stem + ".log"), error))
            return false;
        WavFile speech;
        if (!speech.read(workFolder / (stem + ".wav"), error))
            return false;
        if (m_audio.sampleRate == 0) {
            m_audio.sampleRate = speech.sampleRate;
            m_audio.samples.assign(samplesFor(leadInMs, m_audio.sampleRate), 0);
        } else if (speech.sampleRate != m_audio.sampleRate) {
            *error = "espeak-ng changed its sample rate within one article";
            return false;
        }

        std::size_t first = 0;
        std::size_t last = speech.samples.size();
        while (first < last && std::abs(speech.samples[first]) < silenceThreshold)
            ++first;
        while (last > first && std::abs(speech.samples[last - 1]) < silenceThreshold)
            --last;
        // Every sample is below the threshold, so there is nothing left to place.
        if (first == last) {
            *error = "espeak-ng produced only silence for \"" + sentences[i] + "\"";
            return false;
        }
        const std::size_t before = samplesFor(keepBeforeMs, speech.sampleRate);
        const std::size_t after = samplesFor(keepAfterMs, speech.sampleRate);
        first = first > before ? first - before : 0;
        last = std::min(speech.samples.size(), last + after);

        // A pause goes before every sentence except the first, so one sentence's endMs and the
        // next one's startMs are about pauseMs apart.
        if (i > 0)
            m_audio.samples.insert(m_audio.samples.end(), samplesFor(pauseMs, m_audio.sampleRate), 0);
        SentenceTiming timing;
        timing.startMs = toMs(m_audio.samples.size());
        m_audio.samples.insert(m_audio.samples.end(),
                               speech.samples.begin() + static_cast<std::ptrdiff_t>(first),
                               speech.samples.begin() + static_cast<std::ptrdiff_t>(last));
        timing.endMs = toMs(m_audio.samples.size());
        m_timings.push_back(timing);
    }
    m_audio.samples.insert(m_audio.samples.end(), samplesFor(tailMs, m_audio.sampleRate), 0);
    return m_audio.write(workFolder / "speech.wav", error);
}
