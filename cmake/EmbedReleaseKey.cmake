# cmake -DKEY_FILE=<public key PEM> -DOUTPUT=<source file> -P EmbedReleaseKey.cmake
# Writes the source of releasePublicKeyPem() (src/net/ReleasePublicKey.h) holding the key text.
file(READ ${KEY_FILE} key)
string(STRIP "${key}" key)
if(NOT key MATCHES "^-----BEGIN PUBLIC KEY-----\n[A-Za-z0-9+/=\n]+\n-----END PUBLIC KEY-----$")
    message(FATAL_ERROR "${KEY_FILE} is not a PEM public key")
endif()
file(WRITE ${OUTPUT}
    "// Generated from ${KEY_FILE} at build time.\n"
    "#include \"net/ReleasePublicKey.h\"\n\n"
    "QByteArray releasePublicKeyPem()\n{\n"
    "    return QByteArrayLiteral(R\"(${key}\n)\");\n}\n")
