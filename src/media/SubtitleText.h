#pragma once

#include <QString>

// The sentence data escapes quotes ("======" for an apostrophe, ";;;;;;" for a double quote) and
// carries inline markup; the subtitle lines show plain text.
namespace SubtitleText {

// The sentence line: quotes restored, then every tag removed.
QString cleanSentence(const QString& text);

// The translation line: a JSON object gives its "chinese" member (empty when absent) with quotes
// restored; anything that is not JSON is taken as it is. Tags are removed in both cases.
QString cleanTranslation(const QString& text);

} // namespace SubtitleText
