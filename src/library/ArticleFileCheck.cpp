/*
 * Checks downloaded article files by their bytes: extraction limits for zip archives, the size and
 * shape of sentence JSON, archives whose page reads back whole, sentence files that decipher to
 * that JSON, and media files whose container structure covers the whole file. The media checks all
 * read through one FileWindow, which turns scattered header reads into a few large sequential
 * ones. Each format walker steps from header to header by the lengths the headers declare and
 * fails on any read past the end, so a truncated download fails.
 */
#include "library/ArticleFileCheck.h"

#include "library/LibraryStorage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <array>
#include <cstring>

namespace ArticleFileCheck {

namespace {
const QString PageName = QStringLiteral("index.html");

// Random access to a file through one window of a few hundred kilobytes, so that walking
// the frames of a large media file neither loads it nor seeks for every header.
class FileWindow
{
public:
    // The size is taken once, when the window is built; the walkers treat it as the end of the
    // data.
    explicit FileWindow(QFile& file) : m_file(file), m_size(file.size()) {}

    qint64 size() const { return m_size; }

    // count bytes at offset into out; false past the end or on a read error.
    bool read(qint64 offset, uchar* out, int count)
    {
        if (offset < 0 || offset + count > m_size)
            return false;
        // On a miss the window is reloaded starting at offset itself, so the forward walks of the
        // format checks mostly hit the window already loaded.
        if (offset < m_start || offset + count > m_start + m_window.size()) {
            if (!m_file.seek(offset))
                return false;
            m_window = m_file.read(WindowSize);
            m_start = offset;
            // A short read near the end of the file, or a count larger than WindowSize, fails
            // here.
            if (m_window.size() < count)
                return false;
        }
        std::memcpy(out, m_window.constData() + (offset - m_start), size_t(count));
        return true;
    }

private:
    static constexpr qint64 WindowSize = 256 * 1024;
    QFile& m_file;
    qint64 m_size;
    qint64 m_start = 0;
    QByteArray m_window;
};

quint32 bigEndian32(const uchar* bytes)
{
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

quint32 littleEndian32(const uchar* bytes)
{
    return quint32(bytes[3]) << 24 | quint32(bytes[2]) << 16 | quint32(bytes[1]) << 8 | bytes[0];
}

// The length of the MPEG audio or ADTS frame whose header is at bytes; 0 when it is none.
int frameLength(const uchar* bytes)
{
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (bytes[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    const int layer = (bytes[1] >> 1) & 3;   // 3 layer I, 2 layer II, 1 layer III, 0 ADTS
    if (layer == 0)
        return (bytes[1] & 0xF6) == 0xF0 ? ((bytes[3] & 3) << 11) | (bytes[4] << 3) | (bytes[5] >> 5) : 0;
    const int bitrateIndex = bytes[2] >> 4;
    const int rateIndex = (bytes[2] >> 2) & 3;
    if (version == 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static const int bitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // 1, I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // 1, II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // 1, III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // 2, I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // 2, II and III
    };
    static const int rates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    const bool mpeg1 = version == 3;
    const int row = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const int bitrate = bitrates[row][bitrateIndex] * 1000;
    const int rate = rates[version][rateIndex];
    const int padding = (bytes[2] >> 1) & 1;
    if (layer == 3)
        return (12 * bitrate / rate + padding) * 4;
    const int factor = layer == 1 && !mpeg1 ? 72 : 144;
    // For example, MPEG-1 layer III at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417
    // bytes, or 418 when padded.
    return factor * bitrate / rate + padding;
}

// ID3v2 tags, then whole frames up to the end (or to an ID3v1 or APE trailer).
bool isWholeMpegAudio(FileWindow& file)
{
    std::array<uchar, 10> head{};
    qint64 offset = 0;
    while (file.read(offset, head.data(), 10) && head[0] == 'I' && head[1] == 'D' && head[2] == '3') {
        // ID3v2 sizes use 7 bits per byte, so a set high bit means the header is damaged.
        if ((head[6] | head[7] | head[8] | head[9]) & 0x80)
            return false;
        const qint64 tagSize = (qint64(head[6]) << 21) | (head[7] << 14) | (head[8] << 7) | head[9];
        // The tag size excludes the 10-byte header, and a footer, when flagged, adds 10 more.
        offset += 10 + tagSize + ((head[5] & 0x10) ? 10 : 0);
    }
    int frames = 0;
    while (offset < file.size()) {
        const qint64 left = file.size() - offset;
        // Trailers are accepted only after at least one frame, so a file of tags alone still
        // fails.
        if (frames > 0 && file.read(offset, head.data(), 8) &&
            (std::memcmp(head.data(), "APETAGEX", 8) == 0 || std::memcmp(head.data(), "LYRICS", 6) == 0))
            return true;
        if (frames > 0 && left == 128 && file.read(offset, head.data(), 3) &&
            std::memcmp(head.data(), "TAG", 3) == 0)
            return true;
        // Fewer than 6 bytes cannot hold a frame header, so a leftover tail that short fails.
        if (!file.read(offset, head.data(), qMin<qint64>(6, left)) || left < 6)
            return false;
        const int length = frameLength(head.data());
        // Rejecting lengths under 7 also rejects 0, so the loop always advances.
        if (length < 7 || length > left)
            return false;
        offset += length;
        ++frames;
    }
    return frames > 0;
}

// Top-level boxes that fill the file exactly: "ftyp" first and a "moov" among them.
bool isWholeMp4(FileWindow& file)
{
    std::array<uchar, 16> head{};
    qint64 offset = 0;
    bool movie = false;
    while (offset < file.size()) {
        if (!file.read(offset, head.data(), 8))
            return false;
        qint64 size = bigEndian32(head.data());
        if (offset == 0 && std::memcmp(head.data() + 4, "ftyp", 4) != 0)
            return false;
        if (std::memcmp(head.data() + 4, "moov", 4) == 0)
            movie = true;
        // A final box without a size is accepted unless it is the media data with no "moov" before
        // it.
        if (size == 0) // the box runs to the end of the file
            return movie || std::memcmp(head.data() + 4, "mdat", 4) != 0;
        // A size of 1 means the real 64-bit size follows the type, so such a box needs at least 16
        // bytes.
        if (size == 1) {
            if (!file.read(offset + 8, head.data() + 8, 8))
                return false;
            size = qint64(bigEndian32(head.data() + 8)) << 32 | bigEndian32(head.data() + 12);
            if (size < 16)
                return false;
        } else if (size < 8) {
            return false;
        }
        if (size > file.size() - offset)
            return false;
        offset += size;
    }
    return movie;
}

// Ogg pages that fill the file exactly, the last one marked as the end of its stream.
bool isWholeOgg(FileWindow& file)
{
    std::array<uchar, 255> segments{};
    std::array<uchar, 27> head{};
    qint64 offset = 0;
    bool ended = false;
    while (offset < file.size()) {
        // Every page must start with the capture pattern and stream structure version 0.
        if (!file.read(offset, head.data(), 27) || std::memcmp(head.data(), "OggS", 4) != 0 || head[4] != 0)
            return false;
        const int count = head[26];
        if (!file.read(offset + 27, segments.data(), count))
            return false;
        // The page length is its 27-byte header, the segment table, and the sum of the segment
        // sizes.
        qint64 size = 27 + count;
        for (int i = 0; i < count; ++i)
            size += segments[i];
        if (size > file.size() - offset)
            return false;
        // Only the last page's end-of-stream flag counts, since each page overwrites ended.
        ended = head[5] & 0x04;
        offset += size;
    }
    return ended;
}

bool isWholeWave(FileWindow& file)
{
    std::array<uchar, 12> head{};
    // Checks only the RIFF header: the declared size, plus the 8 bytes before it, must fit in the
    // file and be larger than the form type.
    return file.read(0, head.data(), 12) && std::memcmp(head.data() + 8, "WAVE", 4) == 0 &&
           qint64(littleEndian32(head.data() + 4)) + 8 <= file.size() && littleEndian32(head.data() + 4) > 4;
}

// The metadata blocks fit; the frames after them carry no length to check.
bool isFlac(FileWindow& file)
{
    std::array<uchar, 4> head{};
    // Starts after the 4-byte "fLaC" marker; each block header has a last-block flag in its top
    // bit and a 24-bit length.
    qint64 offset = 4;
    for (;;) {
        if (!file.read(offset, head.data(), 4))
            return false;
        offset += 4 + (qint64(head[1]) << 16 | head[2] << 8 | head[3]);
        if (offset > file.size())
            return false;
        if (head[0] & 0x80)
            return offset < file.size();
    }
}
} // namespace

qint64 extractionLimit(qint64 archiveSize)
{
    // For example, a 1 MB archive may extract 100 MB, while a 10 KB archive still gets the 16 MB
    // allowance; both are capped at MaximumExtractedBytes.
    const qint64 byRatio = qMax(RatioFreeBytes, archiveSize * MaximumCompressionRatio);
    return qMin(MaximumExtractedBytes, byRatio);
}

bool isSentenceJson(const QByteArray& body)
{
    // The size is checked before parsing, so an oversized body is never handed to the JSON parser.
    if (body.size() > MaximumSentenceBytes)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() && document.object().value(QStringLiteral("sentences")).isArray();
}

bool isValidArchive(const QString& path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    // Only the page entry is checked; the other entries are not read here.
    if (zip.getEntriesCount() > MaximumArchiveEntries || !zip.setCurrentFile(PageName, QuaZip::csSensitive))
        return false;
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info) || qint64(info.uncompressedSize) > extractionLimit(QFile(path).size()))
        return false;
    const QByteArray password = LibraryStorage::archivePassword().toUtf8();
    QuaZipFile page(&zip);
    // The password is passed only when the entry's encryption flag is set.
    if (!page.open(QIODevice::ReadOnly, (info.flags & 0x1) ? password.constData() : nullptr))
        return false;
    char buffer[16 * 1024];
    qint64 total = 0;
    for (qint64 count; (count = page.read(buffer, sizeof buffer)) > 0;) {
        total += count;
        // Reading stops as soon as the page inflates past its declared size.
        if (total > qint64(info.uncompressedSize))
            return false;
    }
    const bool whole = page.getZipError() == UNZ_OK && page.atEnd() && total == qint64(info.uncompressedSize);
    page.close(); // checks the CRC
    return whole && page.getZipError() == UNZ_OK;
}

bool isValidSentenceFile(const QString& path)
{
    QFile file(path);
    // The cipher text of the largest sentence data it may hold can only be smaller.
    if (!file.open(QIODevice::ReadOnly) || file.size() > FileCipher::MaximumPlainLength)
        return false;
    FileCipher cipher = LibraryStorage::sentenceFileCipher();
    // The whole file is read at once; the size check above bounds it.
    const QByteArray plain = cipher.decrypt(file.readAll());
    return cipher.lastError() == FileCipher::ErrorNone && isSentenceJson(plain);
}

bool isValidMediaFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    FileWindow window(file);
    std::array<uchar, 12> head{};
    // Reads up to 12 bytes, fewer for a smaller file; the size guards below keep each comparison
    // within what was read.
    if (!window.read(0, head.data(), qMin<int>(12, int(qMin<qint64>(12, window.size())))))
        return false;
    // The "ftyp" box sits at offset 4, after its size field, so it is matched there rather than at
    // 0.
    if (window.size() >= 12 && std::memcmp(head.data() + 4, "ftyp", 4) == 0)
        return isWholeMp4(window);
    if (window.size() >= 4 && std::memcmp(head.data(), "OggS", 4) == 0)
        return isWholeOgg(window);
    if (window.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0)
        return isWholeWave(window);
    if (window.size() >= 4 && std::memcmp(head.data(), "fLaC", 4) == 0)
        return isFlac(window);
    // A first byte of 0xFF stands for bare MPEG audio or ADTS frames, which have no magic string.
    if (window.size() >= 3 && (std::memcmp(head.data(), "ID3", 3) == 0 || head[0] == 0xFF))
        return isWholeMpegAudio(window);
    return false;
}

} // namespace ArticleFileCheck
