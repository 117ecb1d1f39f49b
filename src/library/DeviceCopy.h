#pragma once

class QIODevice;

// Copies what source has to give, 4096 bytes at a time, until a read yields nothing.
// False when target took fewer bytes than it was given; the copy then stops there.
[[nodiscard]] bool copyDevice(QIODevice* source, QIODevice* target);
