#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/QuitOnTerminationSignals.h"
#include "app/WidgetSurfaces.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QTextCodec>

#include <memory>

int main(int argc, char* argv[])
{
    // The log path is settled before anything can log, so even the framework's own start-up
    // messages reach the file.
    installLogging(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));

    useRasterWidgetWindows();
    QApplication application(argc, argv);
    auto font = std::make_unique<QFont>();
    font->setFamily(QStringLiteral("Microsoft Yahei, 宋体"));
    font->setPointSize(9);
    QApplication::setFont(*font);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    const QuitOnTerminationSignals quitOnTermination;
    auto window = std::make_unique<MainWindow>();
    const int result = application.exec();
    window.reset();
    font.reset();
    return result;
}
