/*
 * Gives fuzz targets a once-only Qt log silencer and a failure routine that prints the failed
 * condition and aborts.
 */
#include "FuzzSupport.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

void silenceLogs()
{
    static const bool installed = (qInstallMessageHandler(dropMessage), true);
    (void)installed;
}

void fuzzFailure(const char* what)
{
    std::fprintf(stderr, "fuzz assertion failed: %s\n", what);
    std::abort();
}
