/*
 * Wraps mpv error codes in QVariants so results can signal failure; a variant counts as an error
 * only when its stored type is exactly MpvErrorCode.
 */
#include "media/MpvErrorCode.h"

QVariant MpvErrorCode::variant(int value)
{
    return QVariant::fromValue(MpvErrorCode(value));
}

bool MpvErrorCode::isHeldBy(const QVariant& value)
{
    return value.userType() == qMetaTypeId<MpvErrorCode>();
}

int MpvErrorCode::codeOf(const QVariant& value)
{
    return isHeldBy(value) ? value.value<MpvErrorCode>().code : 0;
}

void MpvErrorCode::registerMetaType()
{
    // The function-local static runs its initializer once, thread-safely, so repeated or
    // concurrent calls register the type once.
    static const bool registered = [] {
        qRegisterMetaType<MpvErrorCode>("MpvErrorCode");
        QMetaType::registerEqualsComparator<MpvErrorCode>();
        return true;
    }();
    Q_UNUSED(registered)
}
