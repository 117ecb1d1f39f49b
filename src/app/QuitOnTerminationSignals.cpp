/*
 * Carries termination signals into the Qt event loop through a socket pair. The handler writes the
 * signal number as one byte; a notifier on the read end wakes drain, which reads the byte and
 * emits received, and received is queued on to quit. The write end is a static value that the
 * handler reads, so a second instance finds it set and installs nothing. The destructor puts the
 * earlier handlers back before closing the pair.
 */
#include "app/QuitOnTerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the self-pipe; only one instance owns it at a time.
volatile sig_atomic_t signalWriteEnd = -1;

void writeSignalNumber(int signalNumber)
{
    // The handler can interrupt code just after a failed call that then reads errno, so errno is
    // restored on return. The byte keeps only the low 8 bits of the signal number.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (signalWriteEnd >= 0) {
        // Nothing to do when the pipe is full: a quit is already on its way.
        [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

QuitOnTerminationSignals::QuitOnTerminationSignals(QObject* parent) : QObject(parent)
{
    int ends[2];
    if (signalWriteEnd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    m_readEnd = ends[0];
    signalWriteEnd = ends[1];

    // The count 3 matches handledSignals and the m_previous and m_installed arrays.
    for (int i = 0; i < 3; ++i) {
        struct sigaction current = {};
        if (::sigaction(handledSignals[i], nullptr, &current) != 0)
            continue;
        // SIGTERM is always taken over; SIGINT and SIGHUP are left alone when they were ignored at
        // start.
        if (handledSignals[i] != SIGTERM && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = writeSignalNumber;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND restores the default action after the first delivery, which is how a second
        // signal ends the process. SA_RESTART resumes system calls the signal interrupted.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        m_installed[i] = ::sigaction(handledSignals[i], &action, &m_previous[i]) == 0;
    }

    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnTerminationSignals::drain);
    // Queued, so the quit runs after drain has returned to the event loop.
    connect(this, &QuitOnTerminationSignals::received, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

QuitOnTerminationSignals::~QuitOnTerminationSignals()
{
    if (m_readEnd < 0)
        return;
    for (int i = 0; i < 3; ++i) {
        if (m_installed[i])
            ::sigaction(handledSignals[i], &m_previous[i], nullptr);
    }
    delete m_notifier;
    // The shared value is set to -1 before the descriptor closes, so a handler that still runs
    // writes nothing to a closed descriptor.
    const int writeEnd = signalWriteEnd;
    signalWriteEnd = -1;
    ::close(writeEnd);
    ::close(m_readEnd);
}

void QuitOnTerminationSignals::drain()
{
    unsigned char byte = 0;
    if (::read(m_readEnd, &byte, 1) == 1)
        emit received(byte);
}

#else

// Without Unix signals nothing is installed and received is never emitted.
QuitOnTerminationSignals::QuitOnTerminationSignals(QObject* parent) : QObject(parent) {}

QuitOnTerminationSignals::~QuitOnTerminationSignals() = default;

void QuitOnTerminationSignals::drain() {}

#endif
