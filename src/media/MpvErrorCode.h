#pragma once

#include <QMetaType>
#include <QVariant>

// An mpv error code (negative for a failure, 0 for none). A QVariant holding one carries no usable
// value: that is how failed reads and unavailable properties travel through the variant results.
struct MpvErrorCode
{
    MpvErrorCode() = default;
    explicit MpvErrorCode(int value) : code(value) {}

    bool operator==(const MpvErrorCode& other) const { return code == other.code; }
    bool operator!=(const MpvErrorCode& other) const { return code != other.code; }

    // A variant holding MpvErrorCode(value).
    static QVariant variant(int value);
    // True when value holds an MpvErrorCode.
    static bool isHeldBy(const QVariant& value);
    // The code held by value, 0 when it holds none.
    static int codeOf(const QVariant& value);
    // Registers the type under the name "MpvErrorCode" (with equality, so variants compare).
    static void registerMetaType();

    int code = 0;
};
Q_DECLARE_METATYPE(MpvErrorCode)
