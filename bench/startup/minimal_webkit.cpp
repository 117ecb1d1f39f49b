// The reference for the start-up benchmark: the least a QtWebKit program must do to show the
// start page and hear its first pageLoaded call.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QUrl>
#include <QWebFrame>
#include <QWebView>

class MinimalBridge : public QObject
{
    Q_OBJECT
public slots:
    void pageLoaded(const QString& frame)
    {
        QFile log(qEnvironmentVariable("MIRAVELA_LOG_FILE"));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            QTextStream(&log) << "Debug: Page loaded: " << frame << '\n';
    }
    // The start page calls these too; the reference answers them without work.
    void getZipDir() {}
};

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWebView view;
    MinimalBridge bridge;
    QWebFrame* frame = view.page()->mainFrame();
    QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared,
                     [&] { frame->addToJavaScriptWindowObject(QStringLiteral("WebApi"), &bridge); });
    view.resize(920, 685);
    view.show();
    view.load(
        QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/static/index.html")));
    return application.exec();
}

#include "minimal_webkit.moc"
