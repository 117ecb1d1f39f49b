#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// The real service binary on a free loopback port with a state folder of its own.
class ServiceProcess
{
public:
    // stateFolder empty: a fresh temporary folder, removed with this object.
    explicit ServiceProcess(QStringList extraArguments = {}, QString stateFolder = {});
    ~ServiceProcess();

    // Starts and waits for the line naming the port. False with the output on failure.
    bool start(QString* error);
    void stop();

    quint16 port() const { return m_port; }
    QString caPath() const { return m_caPath; }
    QString stateFolder() const { return m_stateFolder; }
    bool isRunning() const;
    // Points the program started next in this process at this service and its CA.
    void pointProgramHere() const;

    // scheme://host:port + pathAndQuery
    QUrl url(const QString& scheme, const QString& pathAndQuery,
             const QString& host = QStringLiteral("127.0.0.1")) const;

    static QString binary();
    static QString contentFolder();

private:
    QStringList m_extraArguments;
    std::unique_ptr<QTemporaryDir> m_temporaryState;
    QString m_stateFolder;
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
    QString m_caPath;
};
