#pragma once

#include <QString>
#include <QStringList>

// An article or channel record as a page hands it over: JSON object text (the pages use
// JSON.stringify). Only data is read from it; text that is not a JSON object is refused with
// a logged line.
struct PageRecord
{
    QString id;        // "uuid"
    QString thumbnail; // "thumbnail_url", else "image_url_thumbnail"

    static PageRecord read(const QString& text);

    // The member names of a JSON object (an article list: ids to anything), in the order the
    // text lists them; empty when text is not a JSON object.
    static QStringList propertyNames(const QString& text);
};
