/*
 * Renders one article as a self-contained HTML page and a matching style sheet, both returned as
 * strings for the caller to store. html writes a fixed header from article and channel fields. It
 * then writes one paragraph per sentence, carrying its index and start and end milliseconds as
 * data attributes. The sentence text goes through markedText and the translation is escaped.
 * markedText turns the sentence's fill-word and word-note spans into non-overlapping spans in text
 * order, escaping every piece of text it copies.
 */
#include "ArticlePage.h"

#include "HtmlText.h"
#include "Utf8Text.h"

#include <algorithm>

namespace ArticlePage {

namespace {

// One span to wrap: a half-open range [from, to) in the decoded sentence, whether it is a fill
// word, and the note whose data attributes it carries. The note points into the SentenceSource, so
// a Mark must not outlive the sentence.
struct Mark
{
    std::size_t from = 0; // code point indexes
    std::size_t to = 0;
    bool fill = false;
    const WordNote* note = nullptr;
};

// The sentence text with its explained words and fill words wrapped in spans. A word that is
// both gets one span with both classes.
std::string markedText(const SentenceSource& sentence)
{
    const std::u32string text = Utf8Text::decode(sentence.text);
    std::vector<Mark> marks;
    // Finds or creates the mark for a span, converting its UTF-16 start and end into indexes into
    // the decoded text so that substr below cuts whole characters. Matching on both ends is what
    // merges a fill word and a noted word at the same place into one mark. The returned reference
    // is used at once, before another push_back can move the vector.
    const auto markAt = [&](const TextSpan& span) -> Mark& {
        const std::size_t from = Utf8Text::indexOfUtf16(text, span.offset);
        const std::size_t to = Utf8Text::indexOfUtf16(text, span.offset + span.length);
        for (Mark& mark : marks) {
            if (mark.from == from && mark.to == to)
                return mark;
        }
        marks.push_back({from, to, false, nullptr});
        return marks.back();
    };
    // Each loop sets only its own field, so a span that is both a fill and a note ends up with
    // fill set and note pointing at it, whichever loop reaches it first.
    for (const FillWord& fill : sentence.fills)
        markAt(fill.span).fill = true;
    for (const WordNote& note : sentence.words)
        markAt(note.span).note = &note;
    // Ordering by start lets one left-to-right pass emit plain text and spans in sequence, with at
    // recording how far the text has been copied.
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.from < b.from; });

    std::string out;
    std::size_t at = 0;
    for (const Mark& mark : marks) {
        // Example: marks [0,5) and [3,8). After the first mark at is 5, so the second starts
        // before it and is dropped.
        if (mark.from < at)
            continue; // overlapping marks: the first one wins
        out += htmlEscaped(Utf8Text::encode(text.substr(at, mark.from - at)));
        // A mark that is only a fill word gets class "fillword", only a note gets "word", and both
        // get "word fillword".
        std::string classes = mark.note ? "word" : "";
        if (mark.fill)
            classes += classes.empty() ? "fillword" : " fillword";
        out += "<span class=\"" + classes + "\"";
        if (mark.note) {
            out += " data-level=\"" + htmlEscaped(mark.note->level) + "\" data-pos=\"" +
                   htmlEscaped(mark.note->pos) + "\" data-explain=\"" + htmlEscaped(mark.note->explain) +
                   "\"";
        }
        // Advancing at to the mark's end makes the next gap start right after this span.
        out += ">" + htmlEscaped(Utf8Text::encode(text.substr(mark.from, mark.to - mark.from))) + "</span>";
        at = mark.to;
    }
    // The tail after the last mark; with no marks at is still 0 and this is the whole sentence,
    // escaped.
    out += htmlEscaped(Utf8Text::encode(text.substr(at)));
    return out;
}

} // namespace

std::string html(const ArticleSource& article, const ChannelSource& channel,
                 const std::vector<SentenceTiming>& timings)
{
    std::string page;
    // The page language is fixed as "es", the same language the sentence JSON declares.
    page += "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<title>" + htmlEscaped(article.title) + "</title>\n";
    page += "<link rel=\"stylesheet\" href=\"css/article.css\">\n</head>\n<body>\n";
    page += "<article class=\"lumo-article\" data-uuid=\"" + htmlEscaped(article.uuid) +
            "\" data-channel=\"" + htmlEscaped(channel.uuid) + "\" data-level=\"" +
            htmlEscaped(article.level) + "\" data-media=\"" + htmlEscaped(article.media) + "\">\n";
    page += "<header>\n<img class=\"cover\" src=\"images/cover.jpg\" alt=\"\">\n";
    page += "<p class=\"channel\">" + htmlEscaped(channel.title) + " · " + htmlEscaped(channel.titleCn) +
            "</p>\n";
    page += "<h1 class=\"title\">" + htmlEscaped(article.title) + "</h1>\n";
    page += "<p class=\"title-cn\">" + htmlEscaped(article.titleCn) + "</p>\n";
    page += "<p class=\"summary\">" + htmlEscaped(article.summary) + "</p>\n";
    page += "<p class=\"summary-cn\">" + htmlEscaped(article.summaryCn) + "</p>\n";
    page += "<p class=\"meta\"><span class=\"level\">" + htmlEscaped(article.level) + "</span> " +
            htmlEscaped(article.publishDate) + "</p>\n</header>\n";
    page += "<section class=\"sentences\">\n";
    for (std::size_t i = 0; i < article.sentences.size(); ++i) {
        const SentenceSource& sentence = article.sentences[i];
        // A sentence beyond the end of timings still appears, with a default SentenceTiming
        // supplying its data-start and data-end.
        const SentenceTiming timing = i < timings.size() ? timings[i] : SentenceTiming();
        page += "<p class=\"sentence\" data-index=\"" + std::to_string(i) + "\" data-start=\"" +
                std::to_string(timing.startMs) + "\" data-end=\"" + std::to_string(timing.endMs) + "\">";
        // markedText output is already escaped piece by piece, so it is inserted as is; only the
        // translation is escaped here.
        page += "<span class=\"text\">" + markedText(sentence) + "</span>";
        page += "<span class=\"translation\">" + htmlEscaped(sentence.translation) + "</span></p>\n";
    }
    page += "</section>\n</article>\n</body>\n</html>\n";
    return page;
}

std::string styleSheet(const ChannelSource& channel)
{
    // channel.color is spliced unescaped into three rules; loading accepts only seven-character
    // values starting with '#', e.g. "#1E88E5".
    return ".lumo-article { max-width: 760px; margin: 0 auto; font-size: 18px; line-height: 1.7; color: "
           "#263238; }\n"
           ".lumo-article header { border-bottom: 3px solid " +
           channel.color +
           "; margin-bottom: 16px; }\n"
           ".lumo-article .cover { float: right; width: 160px; margin: 0 0 8px 16px; border-radius: 4px; }\n"
           ".lumo-article .channel { color: " +
           channel.color +
           "; font-size: 14px; margin: 0; }\n"
           ".lumo-article .title { font-size: 26px; margin: 4px 0; }\n"
           ".lumo-article .title-cn, .lumo-article .summary-cn { color: #607d8b; margin: 0 0 8px; }\n"
           ".lumo-article .level { padding: 0 6px; border-radius: 3px; background: " +
           channel.color +
           "; color: #fff; font-size: 12px; }\n"
           ".lumo-article .sentence { margin: 0 0 14px; padding: 4px 8px; border-radius: 4px; cursor: "
           "pointer; }\n"
           ".lumo-article .sentence.active { background: #fff8e1; }\n"
           ".lumo-article .sentence .text { display: block; }\n"
           ".lumo-article .sentence .translation { display: block; color: #78909c; font-size: 15px; }\n"
           ".lumo-article .word { border-bottom: 1px dotted #90a4ae; }\n"
           ".lumo-article .fillword { font-weight: bold; }\n";
}

} // namespace ArticlePage
