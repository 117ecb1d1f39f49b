/*
 * Turns player device entries into labelled devices, missing fields taking defaults.
 */
#include "media/AudioDevice.h"

AudioDevice AudioDevice::fromMap(const QVariantMap& entry)
{
    AudioDevice device;
    device.mpvName = entry.value(QStringLiteral("name"), QStringLiteral("null")).toString();
    const QString description = entry.value(QStringLiteral("description"), QStringLiteral("-")).toString();
    // Example: name "alsa/hw:0" with description "Card" gives "[alsa] Card"; a name with no '/' is
    // used whole.
    device.label = QStringLiteral("[%1] %2").arg(device.mpvName.section(QLatin1Char('/'), 0, 0), description);
    return device;
}

QList<AudioDevice> AudioDevice::fromList(const QVariantList& entries)
{
    QList<AudioDevice> devices;
    for (const QVariant& entry : entries)
        devices.append(fromMap(entry.toMap()));
    return devices;
}
