#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// Where a word sits in its sentence, in UTF-16 code units (the unit of JavaScript string
// indexes, which is what the pages use).
struct TextSpan
{
    int offset = 0;
    int length = 0;
};

struct WordNote
{
    std::string word;
    std::string pos;
    std::string explain;
    std::string level; // "primary", "middle" or "senior"
    TextSpan span;
};

struct FillWord
{
    std::string word;
    TextSpan span;
};

struct SentenceSource
{
    std::string text;
    std::string translation;
    std::vector<FillWord> fills;
    std::vector<WordNote> words;
};

struct ArticleSource
{
    std::string slug;
    std::string uuid;
    std::string title;
    std::string titleCn;
    std::string level;
    std::string media; // "audio" or "video"
    std::string publishDate;
    std::string summary;
    std::string summaryCn;
    std::vector<SentenceSource> sentences;

    bool isVideo() const { return media == "video"; }
};

struct ChannelSource
{
    std::string uuid;
    std::string title;
    std::string titleCn;
    std::string description;
    std::string descriptionCn;
    std::string level;
    std::string color; // "#RRGGBB"
    std::string voice; // espeak-ng voice
    std::string thumbnail;
    std::vector<ArticleSource> articles;
};

// The committed text sources: "channels.json" and one "articles/<slug>.json" per article.
struct ContentSources
{
    int speechSpeed = 140;
    std::vector<ChannelSource> channels;

    // Reads and checks everything (unique ids, known levels, every marked word present in its
    // sentence); false with a reason naming the file.
    static bool load(const std::filesystem::path& folder, ContentSources& sources, std::string* error);

    // The whole-word occurrence of word in text; offset -1 when there is none.
    static TextSpan locate(const std::string& text, const std::string& word);
};
