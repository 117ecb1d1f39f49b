#pragma once

// Switches on the web engine features the pages use and places local storage and the offline
// databases in the data directory. The engine fixes a page group's storage location when its
// first page is created, so this runs before any web view exists; calling it again is harmless.
void configureWebSettings();
