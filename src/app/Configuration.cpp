/*
 * Resolves client settings from environment variables, with compiled-in macros as the fallback.
 * Values are trimmed, so a variable that is blank counts as unset. MIRAVELA_API_HOST also moves
 * the homepage and support addresses onto that same host.
 */
#include "app/Configuration.h"

#include <QStandardPaths>
#include <QtGlobal>

namespace Configuration {

namespace {
QString environmentValue(const char* name)
{
    return qEnvironmentVariable(name).trimmed();
}
} // namespace

QString apiHost()
{
    const QString fromEnvironment = environmentValue("MIRAVELA_API_HOST");
    return fromEnvironment.isEmpty() ? QStringLiteral(MIRAVELA_DEFAULT_API_HOST) : fromEnvironment;
}

QString logFilePath(const QString& applicationName)
{
    const QString fromEnvironment = environmentValue("MIRAVELA_LOG_FILE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
#ifdef Q_OS_WIN
    // On Windows a fixed path is used, so applicationName plays no part there.
    Q_UNUSED(applicationName)
    return QStringLiteral("d:\\lumo_log.txt");
#else
    // The same folder the data directory lies in, computed without the application object.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           applicationName + QStringLiteral("/Torvanelle/lumo_es/lumo_log.txt");
#endif
}

QList<QPair<QString, QString>> parseOptionList(const QString& text)
{
    QList<QPair<QString, QString>> options;
    // SkipEmptyParts drops the empty pieces that ",," leaves. For "a=1, b ,=x" the result is (a,1)
    // and (b,""), and "=x" is skipped because its name is empty.
    const QStringList entries = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        // Only the first '=' splits an entry, so "k=a=b" gives the name k and the value "a=b".
        const int equals = entry.indexOf(QLatin1Char('='));
        const QString name = (equals < 0 ? entry : entry.left(equals)).trimmed();
        const QString value = equals < 0 ? QString() : entry.mid(equals + 1).trimmed();
        if (!name.isEmpty())
            options.append({name, value});
    }
    return options;
}

QList<QPair<QString, QString>> mpvOptions()
{
    return parseOptionList(environmentValue("MIRAVELA_MPV_OPTIONS"));
}

QString caCertificatesPath()
{
    return environmentValue("MIRAVELA_CA_CERTIFICATES");
}

// The site lives on the service host: a host configured at run time moves it along.
QString homepageUrl()
{
    const QString configuredHost = environmentValue("MIRAVELA_API_HOST");
    // The homepage uses https and ends with a slash, while supportUrl builds an http address with
    // a fixed path on the same host.
    if (!configuredHost.isEmpty())
        return QStringLiteral("https://") + configuredHost + QLatin1Char('/');
    return QStringLiteral(MIRAVELA_HOMEPAGE_URL);
}

QString supportUrl()
{
    const QString configuredHost = environmentValue("MIRAVELA_API_HOST");
    return QStringLiteral("http://") +
           (configuredHost.isEmpty() ? QStringLiteral(MIRAVELA_SUPPORT_HOST) : configuredHost) +
           QStringLiteral("/Support/question.aspx");
}

QString version()
{
    return QStringLiteral(MIRAVELA_VERSION);
}

} // namespace Configuration
