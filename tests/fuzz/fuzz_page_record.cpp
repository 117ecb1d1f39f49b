// Page records and article lists: read as JSON only, member names in text order.
#include "FuzzSupport.h"

#include "library/PageRecord.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceLogs();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    PageRecord::read(text);
    QStringList names = PageRecord::propertyNames(text);
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    QStringList keys = document.isObject() ? document.object().keys() : QStringList();
    names.sort();
    keys.sort();
    FUZZ_ASSERT(names == keys);
    return 0;
}
