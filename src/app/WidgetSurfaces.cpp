#include "app/WidgetSurfaces.h"

#include <QCoreApplication>

void useRasterWidgetWindows()
{
    // Qt otherwise gives each top-level widget window a surface that GL could draw on later, and
    // choosing one loads and sets up the GL driver (some 50 MB with a software renderer) for a
    // program that may only ever play audio. The video has a native GL window of its own.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
}
