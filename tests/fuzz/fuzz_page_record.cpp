// Page records and article lists: read as JSON only, member names in text order.
#include "FuzzSupport.h"

#include "library/PageRecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceLogs();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    PageRecord::read(text);
    const QStringList names = PageRecord::propertyNames(text);
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QStringList keys = document.isObject() ? document.object().keys() : QStringList();
    // Every name once, and the names the parser sees.
    FUZZ_ASSERT(QSet<QString>(names.begin(), names.end()).size() == names.size());
    FUZZ_ASSERT(QSet<QString>(names.begin(), names.end()) == QSet<QString>(keys.begin(), keys.end()));
    return 0;
}
