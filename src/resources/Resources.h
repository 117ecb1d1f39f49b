#pragma once

// Registers the compiled-in pictures and style sheet; safe to call more than once.
void initialiseResources();
