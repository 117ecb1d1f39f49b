/*
 * Copies one device into another through a 4096-byte stack buffer, stopping at the first read that
 * returns no bytes or the first short write.
 */
#include "library/DeviceCopy.h"

#include <QIODevice>

bool copyDevice(QIODevice* source, QIODevice* target)
{
    constexpr qint64 ChunkSize = 4096;
    char buffer[ChunkSize];
    for (;;) {
        const qint64 count = source->read(buffer, ChunkSize);
        if (count <= 0)
            return true;
        if (target->write(buffer, count) != count) {
            qWarning("copyDevice: write failed: %s", qUtf8Printable(target->errorString()));
            return false;
        }
    }
}
