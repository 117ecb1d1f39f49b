#pragma once

#include "ContentSources.h"
#include "SpeechTrack.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

struct BuildSettings
{
    std::filesystem::path sources; // channels.json and articles/
    std::filesystem::path site;    // homepage and support page
    std::filesystem::path output;  // the content folder the service reads
    std::filesystem::path work;    // scratch files
    std::string espeak = "espeak-ng";
    std::string ffmpeg = "ffmpeg";
    std::string fontFile;
    unsigned jobs = 2;
};

// Builds the content folder: "catalog.json", "media/" (MP3, one MP4), "archives/" (encrypted
// zip files), "sentences/" (sentence JSON), "pool/channel/" and "pool/article/" (thumbnails)
// and "site/". The folder is built beside the target and swapped in at the end, so a failed
// run leaves the previous content in place.
class ContentBuilder
{
public:
    static constexpr const char* archivePassword = "PRAVneatTQW_#lomvad481";

    explicit ContentBuilder(BuildSettings settings);

    bool build(std::string* error);

    // The sentence data the pages read, for one article with its timings.
    static nlohmann::ordered_json sentenceData(const ArticleSource& article,
                                               const std::vector<SentenceTiming>& timings, int durationMs);

private:
    bool buildArticle(const ChannelSource& channel, const ArticleSource& article, std::size_t number,
                      const std::filesystem::path& staging, nlohmann::ordered_json& entry,
                      std::string* error) const;
    bool swapIn(const std::filesystem::path& staging, std::string* error) const;

    BuildSettings m_settings;
    ContentSources m_sources;
};
