/*
 * Writes zip archives through QuaZip, either to a file path or into an in-memory byte array, both
 * via the shared writeTo. Any open, write or close error makes write return false and build return
 * an empty array.
 */
#include "ZipFixture.h"

#include <QBuffer>

#include <quazip/quacrc32.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace ZipFixture {

namespace {
bool writeTo(QuaZip& zip, const QList<Entry>& entries, const QByteArray& password)
{
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const Entry& entry : entries) {
        // The CRC is computed before writing because QuaZipFile::open takes it together with the
        // password, as the traditional scheme's encryption header needs it up front.
        QuaCrc32 crc;
        crc.update(entry.content);
        QuaZipFile file(&zip);
        // An empty password passes nullptr, which writes the entry unencrypted.
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name),
                       password.isEmpty() ? nullptr : password.constData(), quint32(crc.value())))
            return false;
        // A short write counts as failure.
        if (file.write(entry.content) != entry.content.size())
            return false;
        file.close();
        if (file.getZipError() != UNZ_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}
} // namespace

bool write(const QString& path, const QList<Entry>& entries, const QByteArray& password)
{
    QuaZip zip(path);
    return writeTo(zip, entries, password);
}

QByteArray build(const QList<Entry>& entries, const QByteArray& password)
{
    QByteArray data;
    {
        QBuffer buffer(&data);
        QuaZip zip(&buffer);
        if (!writeTo(zip, entries, password))
            return QByteArray();
    }
    return data;
}

} // namespace ZipFixture
