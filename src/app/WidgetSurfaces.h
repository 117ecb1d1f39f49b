#pragma once

// Makes every widget window a plain raster surface: the GL driver is then loaded only when the
// video window first shows, not for the main window. Call before the application object exists.
void useRasterWidgetWindows();
