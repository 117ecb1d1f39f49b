#pragma once

#include <QString>
#include <QStringList>

// An article or channel record as a page hands it over: an object literal, read as the
// script "value=" + text in a fresh script engine that can reach nothing of the program.
struct PageRecord
{
    QString id;        // "uuid"
    QString thumbnail; // "thumbnail_url", else "image_url_thumbnail"

    static PageRecord read(const QString& text);

    // The property names of an object literal (an article list: ids to anything), in the
    // engine's iteration order; empty when text is not an object.
    static QStringList propertyNames(const QString& text);
};
