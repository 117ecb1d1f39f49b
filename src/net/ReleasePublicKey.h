#pragma once

#include <QByteArray>

// The release signer's Ed25519 public key as PEM text, compiled in at build time
// (MIRAVELA_RELEASE_PUBLIC_KEY, or the key made for the sample service).
QByteArray releasePublicKeyPem();
