/*
 * Builds the whole content folder in a staging directory and moves it into place only after every
 * step has succeeded. build loads the sources and prepares the staging folders, then runs
 * buildArticle for every article on a pool of worker threads. Each article synthesises speech into
 * its own work folder, encodes an MP3 (and an MP4 for video), draws a thumbnail, writes its
 * sentence JSON and packs an archive with archivePassword, leaving its catalog entry in its task's
 * slot. After the workers join, build draws the channel pictures, copies the site files, writes
 * catalog.json and calls swapIn. The first failure returns its reason through error.
 */
#include "ContentBuilder.h"

#include "ArticlePage.h"
#include "MediaEncoder.h"
#include "Utf8Text.h"
#include "ZipWriter.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Success is judged by the flush: a file that could not be opened leaves the stream failed, so it
// is reported the same way as a short write.
bool writeFile(const fs::path& path, const std::string& content, std::string* error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Reads the whole file as raw bytes; here it brings the freshly drawn thumbnail back in so it can
// become the archive's cover.
bool readFile(const fs::path& path, std::string& content, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path.string();
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Each byte goes through unsigned char, so bytes above 127 never reach toupper as negative values.
std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string dumped(const nlohmann::ordered_json& value)
{
    return value.dump(1, '\t', false) + "\n";
}

} // namespace

ContentBuilder::ContentBuilder(BuildSettings settings) : m_settings(std::move(settings)) {}

// ordered_json keeps the keys in the order written. start_times repeats each sentence's start_ms
// as one array in sentence order.
nlohmann::ordered_json ContentBuilder::sentenceData(const ArticleSource& article,
                                                    const std::vector<SentenceTiming>& timings,
                                                    int durationMs)
{
    nlohmann::ordered_json startTimes = nlohmann::ordered_json::array();
    nlohmann::ordered_json sentences = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < article.sentences.size(); ++i) {
        const SentenceSource& source = article.sentences[i];
        // Same fallback as the page, so a sentence without timing carries the same default values
        // in both the JSON and the page's data attributes.
        const SentenceTiming timing = i < timings.size() ? timings[i] : SentenceTiming();
        nlohmann::ordered_json fills = nlohmann::ordered_json::array();
        for (const FillWord& fill : source.fills)
            fills.push_back(
                {{"word", fill.word}, {"offset", fill.span.offset}, {"length", fill.span.length}});
        nlohmann::ordered_json words = nlohmann::ordered_json::array();
        for (const WordNote& note : source.words) {
            words.push_back({{"word", note.word},
                             {"offset", note.span.offset},
                             {"length", note.span.length},
                             {"pos", note.pos},
                             {"explain", note.explain},
                             {"level", note.level}});
        }
        startTimes.push_back(timing.startMs);
        sentences.push_back({{"index", i},
                             {"start_ms", timing.startMs},
                             {"end_ms", timing.endMs},
                             {"text", source.text},
                             {"translation", source.translation},
                             {"fillwords", fills},
                             {"words", words}});
    }
    // media_type is "4" for video and "1" for audio, the same coding the catalog entry uses.
    return {{"uuid", article.uuid},
            {"title", article.title},
            {"title_cn", article.titleCn},
            {"language", "es"},
            {"translation_language", "zh-CN"},
            {"level", article.level},
            {"media_kind", article.media},
            {"media_type", article.isVideo() ? "4" : "1"},
            {"duration_ms", durationMs},
            {"start_times", startTimes},
            {"sentences", sentences}};
}

bool ContentBuilder::buildArticle(const ChannelSource& channel, const ArticleSource& article,
                                  std::size_t number, const fs::path& staging, nlohmann::ordered_json& entry,
                                  std::string* error) const
{
    // Each article gets a scratch folder named by its uuid, emptied first so files from an earlier
    // run cannot mix in. load rejects duplicate ids across channels and articles, so parallel
    // workers never share a folder.
    const fs::path work = m_settings.work / article.uuid;
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    if (ec) {
        *error = "cannot create " + work.string() + ": " + ec.message();
        return false;
    }

    std::vector<std::string> texts;
    for (const SentenceSource& sentence : article.sentences)
        texts.push_back(sentence.text);
    // Speech must come first: the encoder commands read speech.wav from this work folder, and its
    // timings and duration feed the video, the sentence JSON and the page.
    SpeechTrack speech;
    if (!speech.synthesize(texts, channel.voice, m_sources.speechSpeed, m_settings.espeak, work, error))
        return false;

    const MediaEncoder encoder(m_settings.ffmpeg, m_settings.fontFile);
    // Every article gets an MP3, video or not; for video the MP4 becomes media_file while
    // audio_file still names the MP3.
    const std::string audioFile = "media/" + article.uuid + ".mp3";
    if (!encoder.mp3(work, staging / audioFile, error))
        return false;
    std::string mediaFile = audioFile;
    if (article.isVideo()) {
        mediaFile = "media/" + article.uuid + ".mp4";
        if (!encoder.video(work, article, channel, speech.timings(), speech.durationMs(), staging / mediaFile,
                           error))
            return false;
    }

    // Example: a uuid starting "3fa85f64" gives "pool/article/AR-3FA85F64.JPG"; a uuid shorter
    // than eight characters is used whole.
    const std::string thumbnail = "pool/article/AR-" + upper(article.uuid.substr(0, 8)) + ".JPG";
    // A 320x180 picture in the channel colour, with the title wrapped at 28 near the top and
    // title_cn near the bottom; the y values are ffmpeg expressions of the frame height.
    if (!encoder.picture(work, "thumbnail", channel.color, 320, 180,
                         {{Utf8Text::wrap(article.title, 28), 20, "white", "h*0.24"},
                          {article.titleCn, 18, "white", "h*0.76"}},
                         staging / thumbnail, error))
        return false;

    const nlohmann::ordered_json sentences = sentenceData(article, speech.timings(), speech.durationMs());
    const std::string sentenceFile = "sentences/" + article.uuid + ".json";
    if (!writeFile(staging / sentenceFile, dumped(sentences), error))
        return false;

    // The archive's cover is the thumbnail just written to staging, read back, so this must follow
    // the picture step.
    std::string cover;
    if (!readFile(staging / thumbnail, cover, error))
        return false;
    // The archive holds the page, its style sheet and the cover under the names the page refers
    // to.
    ZipWriter archive(archivePassword);
    archive.add("index.html", ArticlePage::html(article, channel, speech.timings()));
    archive.add("css/article.css", ArticlePage::styleSheet(channel));
    archive.add("images/cover.jpg", cover);
    const std::string archiveFile = "archives/" + article.uuid + ".zip";
    if (!archive.write(staging / archiveFile, error))
        return false;

    // Alternate the delivery paths so that every way the client handles a reply is in use:
    // archives directly and through a ".zip" redirect, audio directly and through a ".mp3" one.
    entry = {{"uuid", article.uuid},
             {"channel_uuid", channel.uuid},
             {"title", article.title},
             {"title_cn", article.titleCn},
             {"summary", article.summary},
             {"summary_cn", article.summaryCn},
             {"level", article.level},
             {"media_kind", article.media},
             {"media_type", article.isVideo() ? "4" : "1"},
             {"publish_date", article.publishDate},
             {"duration_ms", speech.durationMs()},
             {"sentence_count", article.sentences.size()},
             {"thumbnail", thumbnail},
             {"audio_file", audioFile},
             {"media_file", mediaFile},
             {"archive_file", archiveFile},
             {"sentence_file", sentenceFile},
             {"archive_redirect", number % 2 == 1},
             {"media_redirect", number % 2 == 0 && !article.isVideo()}};
    // entry is set only after every file exists. With number as the task index, article 0 gets a
    // direct archive and, if it is audio, a redirected MP3. Article 1 gets a redirected archive
    // and a direct MP3. Video articles never get a media redirect.
    return true;
}

bool ContentBuilder::build(std::string* error)
{
    if (!ContentSources::load(m_settings.sources, m_sources, error))
        return false;

    // Staging sits beside output, e.g. "content" becomes "content.partial", and any leftover from
    // an earlier run is removed first.
    const fs::path staging = m_settings.output.string() + ".partial";
    std::error_code ec;
    fs::remove_all(staging, ec);
    for (const char* folder : {"media", "archives", "sentences", "pool/channel", "pool/article", "site"})
        fs::create_directories(staging / folder, ec);
    // The work folder holds each article's uuid subfolder and also the channel-picture files
    // written below.
    fs::create_directories(m_settings.work, ec);
    if (ec) {
        *error = "cannot create " + staging.string() + ": " + ec.message();
        return false;
    }

    // The pointers into m_sources stay valid because the sources are not changed after loading.
    // entry is written only by the worker that claimed the task.
    struct Task
    {
        const ChannelSource* channel;
        const ArticleSource* article;
        nlohmann::ordered_json entry;
    };
    std::vector<Task> tasks;
    for (const ChannelSource& channel : m_sources.channels) {
        for (const ArticleSource& article : channel.articles)
            tasks.push_back({&channel, &article, {}});
    }

    // Each fetch-and-increment of next claims one index, so every task runs exactly once across
    // all workers, and a worker stops once its index passes the end.
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::string failure;
    const auto work = [&] {
        // After the first error, workers finish the article they are on and claim no more.
        for (std::size_t i = next++; i < tasks.size(); i = next++) {
            {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure.empty())
                    return;
            }
            std::string reason;
            // The task index is passed as number, so the redirect alternation follows source order
            // no matter which thread builds the article. Only the first failure's reason is kept.
            if (!buildArticle(*tasks[i].channel, *tasks[i].article, i, staging, tasks[i].entry, &reason)) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (failure.empty())
                    failure = reason;
            }
        }
    };
    std::vector<std::thread> workers;
    // jobs of 0 still starts one worker.
    for (unsigned j = 0; j < std::max(1u, m_settings.jobs); ++j)
        workers.emplace_back(work);
    for (std::thread& worker : workers)
        worker.join();
    // On failure the staging folder is left as it is and output is not touched.
    if (!failure.empty()) {
        *error = failure;
        return false;
    }

    // Channel pictures keep the thumbnail file name given in channels.json, under pool/channel/,
    // with title_cn large at the top and title smaller below.
    const MediaEncoder encoder(m_settings.ffmpeg, m_settings.fontFile);
    nlohmann::ordered_json channels = nlohmann::ordered_json::array();
    for (const ChannelSource& channel : m_sources.channels) {
        const std::string thumbnail = "pool/channel/" + channel.thumbnail;
        if (!encoder.picture(
                m_settings.work, "channel-" + channel.uuid, channel.color, 320, 180,
                {{channel.titleCn, 34, "white", "h*0.22"}, {channel.title, 20, "white", "h*0.78"}},
                staging / thumbnail, error))
            return false;
        channels.push_back({{"uuid", channel.uuid},
                            {"title", channel.title},
                            {"title_cn", channel.titleCn},
                            {"description", channel.description},
                            {"description_cn", channel.descriptionCn},
                            {"level", channel.level},
                            {"color", channel.color},
                            {"thumbnail", thumbnail}});
    }

    nlohmann::ordered_json site = nlohmann::ordered_json::array();
    // All three site files must exist in settings.site; each is listed in the catalog with its
    // "site/" prefix.
    for (const char* name : {"index.html", "question.html", "site.css"}) {
        fs::copy_file(m_settings.site / name, staging / "site" / name, fs::copy_options::overwrite_existing,
                      ec);
        if (ec) {
            *error = "cannot copy " + (m_settings.site / name).string() + ": " + ec.message();
            return false;
        }
        site.push_back(std::string("site/") + name);
    }

    nlohmann::ordered_json articles = nlohmann::ordered_json::array();
    // Entries follow task order (channels in file order, each channel's articles in list order),
    // not the order in which workers finished.
    for (const Task& task : tasks)
        articles.push_back(task.entry);
    // catalog.json is written last, and swapIn takes its presence as the sign of a folder this
    // program made.
    const nlohmann::ordered_json catalog{
        {"format", 1}, {"channels", channels}, {"articles", articles}, {"site", site}};
    if (!writeFile(staging / "catalog.json", dumped(catalog), error))
        return false;
    return swapIn(staging, error);
}

bool ContentBuilder::swapIn(const fs::path& staging, std::string* error) const
{
    std::error_code ec;
    const fs::path& output = m_settings.output;
    // An existing output is replaced only when it holds catalog.json or is empty; any other path
    // stops the swap and leaves staging in place.
    if (fs::exists(output, ec)) {
        // Only a folder this program made (or an empty one) is replaced.
        if (!fs::exists(output / "catalog.json", ec) && !fs::is_empty(output, ec)) {
            *error = output.string() + " exists and is not a content folder; not replacing it";
            return false;
        }
        fs::remove_all(output, ec);
    }
    // The staging folder becomes output by a rename, without copying; this keeps staging beside
    // output in the same parent directory.
    fs::rename(staging, output, ec);
    if (ec) {
        *error = "cannot move " + staging.string() + " to " + output.string() + ": " + ec.message();
        return false;
    }
    return true;
}
