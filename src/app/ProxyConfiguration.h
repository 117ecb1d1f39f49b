#pragma once

#include "app/Settings.h"

#include <QNetworkProxy>

// The application-wide proxy for the four proxy texts: none when all are empty, otherwise an
// HTTP proxy whose port is the decimal text (0 when not a number, low 16 bits only).
QNetworkProxy proxyFor(const ProxySettings& settings);
