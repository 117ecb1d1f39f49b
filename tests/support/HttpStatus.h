#pragma once

#include <QByteArray>

// The reason phrase of the status line the loopback test servers answer with.
QByteArray reasonPhrase(int status);
