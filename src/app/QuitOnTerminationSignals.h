#pragma once

#include <QObject>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into QCoreApplication::quit(), the path Ctrl+Q takes, so a
// stop from outside still saves what the program saves on exit. The signal handler only writes
// to a self-pipe; the quit happens in the event loop. A second signal of the same kind ends the
// process the default way, and SIGINT or SIGHUP that the program was started to ignore (nohup,
// background jobs) stay ignored. Made after the application object; a process has one at a time.
// Elsewhere (Windows) it does nothing: closing the window is the way out there.
class QuitOnTerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitOnTerminationSignals(QObject* parent = nullptr);
    ~QuitOnTerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void drain();

    int m_readEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
#ifdef Q_OS_UNIX
    struct sigaction m_previous[3] = {};
    bool m_installed[3] = {};
#endif
};
