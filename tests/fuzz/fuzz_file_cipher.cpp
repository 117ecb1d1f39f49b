// The sentence file cipher's decryption. The first byte picks the form of the rest:
// even: a cipher text as stored, deciphered with and without the hash requirement;
// odd: byte 1 is the flags byte and the rest the payload of a text enciphered with a valid
// hash, so that the fuzzer reaches the inflation behind the integrity check with any
// declared length and stream.
#include "FuzzSupport.h"

#include "library/ArticleFileCheck.h"
#include "library/FileCipher.h"
#include "library/LibraryStorage.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceLogs();
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    FileCipher cipher(LibraryStorage::sentenceFileKey());
    QByteArray text = rest;
    if (data[0] & 1) {
        if (rest.isEmpty())
            return 0;
        cipher.setCompressionMode(7);
        cipher.setIntegrityMode(FileCipher::IntegrityHash);
        text = cipher.encrypt(rest.mid(1));
        text[1] = char(quint8(rest.at(0)) | FileCipher::CryptoFlagHash);
    }
    for (bool requireHash : {false, true}) {
        cipher.setRequireHash(requireHash);
        const QByteArray plain = cipher.decrypt(text);
        const bool compressed = text.size() > 1 && (text.at(1) & FileCipher::CryptoFlagCompression);
        if (cipher.lastError() == FileCipher::ErrorNone && compressed)
            FUZZ_ASSERT(plain.size() <= FileCipher::MaximumPlainLength);
        if (cipher.lastError() != FileCipher::ErrorNone)
            FUZZ_ASSERT(plain.isEmpty());
        ArticleFileCheck::isSentenceJson(plain);
    }
    return 0;
}
