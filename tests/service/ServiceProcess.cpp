/*
 * Wraps one run of the service binary for tests. The constructor fixes the state folder and sends
 * stderr to a log beside it. start launches the binary on loopback with port 0 and polls stdout
 * until the service reports its port and CA path, and stop ends the process. url and
 * pointProgramHere read the port that start found, so they are only meaningful after a successful
 * start.
 */
#include "ServiceProcess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

ServiceProcess::ServiceProcess(QStringList extraArguments, QString stateFolder)
    : m_extraArguments(std::move(extraArguments)), m_stateFolder(std::move(stateFolder))
{
    // With no folder given, the state goes in a subfolder of a fresh temporary directory. The log,
    // written to the folder path plus .log, then also lands inside that directory, and both are
    // removed together.
    if (m_stateFolder.isEmpty()) {
        m_temporaryState = std::make_unique<QTemporaryDir>();
        m_stateFolder = m_temporaryState->path() + QStringLiteral("/state");
    }
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // The request log on stderr is kept for failure messages.
    m_process.setStandardErrorFile(m_stateFolder + QStringLiteral(".log"), QIODevice::Append);
}

ServiceProcess::~ServiceProcess()
{
    stop();
}

QString ServiceProcess::binary()
{
    return QStringLiteral(MIRAVELA_SERVICE_BINARY);
}

QString ServiceProcess::contentFolder()
{
    return QStringLiteral(MIRAVELA_SERVICE_CONTENT);
}

bool ServiceProcess::start(QString* error)
{
    // Port 0 lets the system pick a free port, which is why the real port has to be read from the
    // service's output.
    QStringList arguments{QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("--port"),    QStringLiteral("0"),
                          QStringLiteral("--content"), contentFolder(),
                          QStringLiteral("--state"),   m_stateFolder};
    arguments += m_extraArguments;
    // Cleared so that output and a port from an earlier run cannot satisfy the wait below.
    m_output.clear();
    m_port = 0;
    m_process.start(binary(), arguments);
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("cannot start ") + binary() + QStringLiteral(": ") + m_process.errorString();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    static const QRegularExpression authority(QStringLiteral("CA certificate (\\S+)"));
    // A guard against a hung start, not a speed requirement.
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // Polls in 200 ms slices and matches against all output collected so far, so a line split
        // across two reads is still found once it is complete.
        m_process.waitForReadyRead(200);
        m_output += m_process.readAllStandardOutput();
        const QString text = QString::fromUtf8(m_output);
        const QRegularExpressionMatch port = listening.match(text);
        if (port.hasMatch()) {
            m_port = quint16(port.captured(1).toUInt());
            m_caPath = authority.match(text).captured(1);
            return true;
        }
        // A process that has exited prints nothing more, so the wait ends early and the error
        // carries what it did print.
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    *error = QStringLiteral("the service did not report its port; output: ") + QString::fromUtf8(m_output);
    return false;
}

void ServiceProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // terminate asks for an orderly exit first; kill is the fallback once 10 s pass without an
    // exit.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ServiceProcess::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QUrl ServiceProcess::url(const QString& scheme, const QString& pathAndQuery, const QString& host) const
{
    return QUrl(scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(m_port) +
                pathAndQuery);
}

void ServiceProcess::pointProgramHere() const
{
    // Environment changes only reach processes started after this call.
    qputenv("MIRAVELA_API_HOST", QByteArrayLiteral("127.0.0.1:") + QByteArray::number(m_port));
    qputenv("MIRAVELA_CA_CERTIFICATES", m_caPath.toUtf8());
}
