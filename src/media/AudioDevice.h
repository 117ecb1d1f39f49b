#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One entry of the player's audio device list.
struct AudioDevice
{
    QString label;
    QString mpvName;

    // From one "audio-device-list" entry: mpvName = "name" (default "null"), label =
    // "[<mpvName before the first '/'>] <description>" (description default "-").
    static AudioDevice fromMap(const QVariantMap& entry);
    static QList<AudioDevice> fromList(const QVariantList& entries);

    bool operator==(const AudioDevice& other) const
    {
        return label == other.label && mpvName == other.mpvName;
    }
};
Q_DECLARE_METATYPE(AudioDevice)
Q_DECLARE_METATYPE(QList<AudioDevice>)
