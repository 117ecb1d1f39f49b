/*
 * Loads and checks the committed sources into ContentSources. load reads channels.json and checks
 * each channel's required fields. It then loads every listed article file through loadArticle,
 * using one id set for channels and articles together, so no uuid repeats anywhere. loadArticle
 * reads each sentence with its fill words and noted words and places each through locate, which
 * finds the word as a whole word and reports its position in UTF-16 units. The first problem ends
 * loading with a message naming the file, by which time sources may already hold the earlier
 * channels.
 */
#include "ContentSources.h"

#include "Utf8Text.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace {

// Missing members and non-string values both read as an empty string, so the required-field checks
// also catch values of the wrong type.
std::string text(const nlohmann::json& object, const char* name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// With exceptions disabled, invalid JSON parses to a discarded value, which is not an object, so
// syntax errors and non-object roots give the same message.
bool readJson(const std::filesystem::path& path, nlohmann::json& out, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path.string();
        return false;
    }
    out = nlohmann::json::parse(in, nullptr, false);
    if (!out.is_object()) {
        *error = path.string() + " is not a JSON object";
        return false;
    }
    return true;
}

bool loadArticle(const std::filesystem::path& path, const std::string& slug, ArticleSource& article,
                 std::string* error)
{
    nlohmann::json source;
    if (!readJson(path, source, error))
        return false;
    // fail prefixes the file path and returns false, so each check can end with return fail(...).
    const auto fail = [&](const std::string& reason) {
        *error = path.string() + ": " + reason;
        return false;
    };
    article.slug = slug;
    article.uuid = text(source, "uuid");
    article.title = text(source, "title");
    article.titleCn = text(source, "title_cn");
    article.level = text(source, "level");
    article.media = text(source, "media");
    article.publishDate = text(source, "publish_date");
    article.summary = text(source, "summary");
    article.summaryCn = text(source, "summary_cn");
    if (article.uuid.empty() || article.title.empty() || article.titleCn.empty())
        return fail("uuid, title and title_cn are required");
    // The client routes replies by substrings of their URLs, which hold the id.
    for (const char* reserved : {"mp3", "MP3", "Mp3", "sentence", "zip", "pool/"}) {
        // Example: a uuid such as "zipcode-1" is refused because it contains "zip".
        if (article.uuid.find(reserved) != std::string::npos)
            return fail(std::string("the uuid must not contain \"") + reserved + "\"");
    }
    if (article.media != "audio" && article.media != "video")
        return fail("media must be \"audio\" or \"video\"");
    // contains is checked before operator[], which on this non-const object would otherwise add a
    // null "sentences" member.
    if (!source.contains("sentences") || !source["sentences"].is_array() || source["sentences"].empty())
        return fail("no sentences");

    for (const nlohmann::json& entry : source["sentences"]) {
        SentenceSource sentence;
        sentence.text = text(entry, "text");
        sentence.translation = text(entry, "translation");
        if (sentence.text.empty() || sentence.translation.empty())
            return fail("a sentence without text or translation");
        // A missing "fill" gives an empty array, caught by the check below; a non-string entry
        // becomes an empty word, which locate reports as not found.
        for (const nlohmann::json& fill : entry.value("fill", nlohmann::json::array())) {
            FillWord word{fill.is_string() ? fill.get<std::string>() : std::string(), {}};
            word.span = ContentSources::locate(sentence.text, word.word);
            if (word.span.offset < 0)
                return fail("fill word \"" + word.word + "\" is not a word of \"" + sentence.text + "\"");
            sentence.fills.push_back(word);
        }
        // Every sentence needs at least one fill word; noted words are optional.
        if (sentence.fills.empty())
            return fail("no fill word in \"" + sentence.text + "\"");
        for (const nlohmann::json& note : entry.value("words", nlohmann::json::array())) {
            // Fields follow WordNote's order: word, pos, explain, level, then span. pos may be
            // empty, while level and explain are checked below.
            WordNote word{
                text(note, "word"), text(note, "pos"), text(note, "explain"), text(note, "level"), {}};
            if (word.level != "primary" && word.level != "middle" && word.level != "senior")
                return fail("word \"" + word.word + "\" has level \"" + word.level + "\"");
            if (word.explain.empty())
                return fail("word \"" + word.word + "\" has no explanation");
            // locate returns the first whole-word occurrence, so a word that appears twice is
            // marked at its first place.
            word.span = ContentSources::locate(sentence.text, word.word);
            if (word.span.offset < 0)
                return fail("word \"" + word.word + "\" is not a word of \"" + sentence.text + "\"");
            sentence.words.push_back(word);
        }
        article.sentences.push_back(sentence);
    }
    return true;
}

} // namespace

TextSpan ContentSources::locate(const std::string& text, const std::string& word)
{
    const std::u32string haystack = Utf8Text::decode(text);
    const std::u32string needle = Utf8Text::decode(word);
    // An empty needle would match at every position, so it is reported as not found.
    if (needle.empty())
        return {-1, 0};
    // Searching again from at + 1 tries every later occurrence. Example: "sol" in "girasol sol":
    // the hit at 4 follows the letter "a" and is skipped; the hit at 8 follows a space and ends
    // the text, giving offset 8, length 3.
    for (std::size_t at = haystack.find(needle); at != std::u32string::npos;
         at = haystack.find(needle, at + 1)) {
        const bool startsWord = at == 0 || !Utf8Text::isLetter(haystack[at - 1]);
        const std::size_t end = at + needle.size();
        const bool endsWord = end == haystack.size() || !Utf8Text::isLetter(haystack[end]);
        // Code-point positions are turned into UTF-16 counts, the unit TextSpan documents.
        if (startsWord && endsWord)
            return {Utf8Text::utf16Length(haystack, 0, at),
                    Utf8Text::utf16Length(haystack, at, needle.size())};
    }
    return {-1, 0};
}

bool ContentSources::load(const std::filesystem::path& folder, ContentSources& sources, std::string* error)
{
    nlohmann::json index;
    if (!readJson(folder / "channels.json", index, error))
        return false;
    // speech_speed defaults to 140 when channels.json does not give one.
    sources.speechSpeed = index.value("speech_speed", 140);
    std::set<std::string> ids;
    for (const nlohmann::json& entry : index.value("channels", nlohmann::json::array())) {
        ChannelSource channel;
        channel.uuid = text(entry, "uuid");
        channel.title = text(entry, "title");
        channel.titleCn = text(entry, "title_cn");
        channel.description = text(entry, "description");
        channel.descriptionCn = text(entry, "description_cn");
        channel.level = text(entry, "level");
        channel.color = text(entry, "color");
        channel.voice = text(entry, "voice");
        channel.thumbnail = text(entry, "thumbnail");
        // The colour is checked only for shape: seven characters starting with '#', e.g.
        // "#1E88E5".
        if (channel.uuid.empty() || channel.color.size() != 7 || channel.color[0] != '#' ||
            channel.voice.empty() || channel.thumbnail.empty()) {
            *error = "channels.json: channel \"" + channel.title +
                     "\" needs uuid, color #RRGGBB, voice, thumbnail";
            return false;
        }
        // The same ids set receives article uuids below, so a channel and an article cannot share
        // a uuid either.
        if (!ids.insert(channel.uuid).second) {
            *error = "channels.json: duplicate id " + channel.uuid;
            return false;
        }
        for (const nlohmann::json& slug : entry.value("articles", nlohmann::json::array())) {
            ArticleSource article;
            // The slug names the file articles/<slug>.json; a non-string entry becomes an empty
            // name, i.e. "articles/.json".
            const std::string name = slug.is_string() ? slug.get<std::string>() : std::string();
            if (!loadArticle(folder / "articles" / (name + ".json"), name, article, error))
                return false;
            if (!ids.insert(article.uuid).second) {
                *error = "duplicate id " + article.uuid + " in articles/" + name + ".json";
                return false;
            }
            channel.articles.push_back(std::move(article));
        }
        sources.channels.push_back(std::move(channel));
    }
    // Channels without articles are accepted; only an empty channel list fails.
    if (sources.channels.empty()) {
        *error = "channels.json lists no channel";
        return false;
    }
    return true;
}
