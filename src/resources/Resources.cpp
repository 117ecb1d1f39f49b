#include "resources/Resources.h"

#include <QtGlobal>

// A resource bundle in a static library is only registered when something asks for it.
static void registerBundle()
{
    Q_INIT_RESOURCE(resources);
}

void initialiseResources()
{
    static const bool registered = (registerBundle(), true);
    Q_UNUSED(registered)
}
