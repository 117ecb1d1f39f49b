// WebApi's practice slots: slow replay and sentence padding for dictation and fill-in-the-word.
#include "bridge/WebApi.h"

namespace {
constexpr double kSlowReplaySpeed = 0.75;
}

void WebApi::setSlowReplay(bool slow)
{
    // Through the session, so that its sentence timing and the player bar's speed follow.
    if (slow) {
        if (m_speedBeforeSlowReplay == 0) {
            const double speed = m_session.speed();
            m_speedBeforeSlowReplay = speed > 0 ? speed : 1.0;
        }
        m_session.setSpeed(kSlowReplaySpeed);
    } else if (m_speedBeforeSlowReplay != 0) {
        m_session.setSpeed(m_speedBeforeSlowReplay);
        m_speedBeforeSlowReplay = 0;
    }
}

void WebApi::setSentencePadding(int beforeMs, int afterMs)
{
    m_session.setSentencePadding(MediaTime(beforeMs), MediaTime(afterMs));
}
