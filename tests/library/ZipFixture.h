#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes small zip archives for the tests, optionally with every entry enciphered with the
// traditional zip password scheme the article archives use.
namespace ZipFixture {

struct Entry
{
    QString name;
    QByteArray content;
};

bool write(const QString& path, const QList<Entry>& entries, const QByteArray& password = QByteArray());
QByteArray build(const QList<Entry>& entries, const QByteArray& password = QByteArray());

} // namespace ZipFixture
