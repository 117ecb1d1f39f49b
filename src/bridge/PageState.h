#pragma once

#include <QString>

#include <optional>

// The states a page sets by name, parsed once where they arrive. Inside the playback session only
// these values travel; a text a page sends that is none of them is logged and left unapplied.
namespace PageState {

enum class Mode
{
    None,
    Read,
    Dictation,
    Fillword
};

enum class Repeat
{
    None,
    // "repeat": the article list plays on.
    Sequence,
    // "repeated": the article starts over.
    Article,
    // "repeatSen": every sentence loops.
    Sentence,
    // "repeateSen": a dictation at the end of the medium stops without counting.
    SentenceAtEnd
};

enum class Play
{
    None,
    Stop,
    Play,
    Pause
};

// Whether the position handler follows the text ("true") or runs the sentence ends ("false").
enum class LoadPosition
{
    None,
    FollowText,
    SentenceEnds
};

std::optional<Mode> parseMode(const QString& text);
std::optional<Repeat> parseRepeat(const QString& text);
// "true": the page's play(position) carries milliseconds; any other text: seconds.
bool parseClickInMilliseconds(const QString& text);
std::optional<LoadPosition> parseLoadPosition(const QString& text);

QString modeName(Mode mode);
QString repeatName(Repeat repeat);

} // namespace PageState
