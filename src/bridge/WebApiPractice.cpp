// WebApi's practice slots: slow replay and sentence padding for dictation and fill-in-the-word.
#include "bridge/WebApi.h"

namespace {
constexpr double kSlowReplaySpeed = 0.75;
}

void WebApi::setSlowReplay(bool slow)
{
    if (!m_playManager)
        return;
    if (slow) {
        if (m_speedBeforeSlowReplay == 0) {
            const double speed = m_playManager->speed();
            m_speedBeforeSlowReplay = speed > 0 ? speed : 1.0;
        }
        m_playManager->setSpeed(kSlowReplaySpeed);
    } else if (m_speedBeforeSlowReplay != 0) {
        m_playManager->setSpeed(m_speedBeforeSlowReplay);
        m_speedBeforeSlowReplay = 0;
    }
}

void WebApi::setSentencePadding(int beforeMs, int afterMs)
{
    m_session.setSentencePadding(beforeMs, afterMs);
}
