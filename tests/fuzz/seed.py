#!/usr/bin/env python3
"""Writes fuzzing seeds into OUT/<target>/ from the test fixtures and, when given, the
sample service's generated content folder (archives, sentence data, catalog)."""
import base64
import json
import os
import struct
import sys
import zlib

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
out = sys.argv[1]
content = sys.argv[2] if len(sys.argv) > 2 else ""


def seed(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as file:
        file.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def read(path):
    with open(path, "rb") as file:
        return file.read()


def files(folder, suffix):
    if not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(suffix))


fixtures = os.path.join(root, "tests", "data", "library")
sentence_texts = [b'{"sentences":[{"start_ms":300,"text":"Hola","translation":"\xe4\xbd\xa0\xe5\xa5\xbd"}]}']
sentence_texts += [read(p) for p in files(os.path.join(content, "sentences"), ".json")[:3]]

# file_cipher: 0x00 + a stored .bin; 0x01 + flags + payload (qCompress form: BE length + zlib).
seed("file_cipher", "fixture-bin", b"\x00" + read(os.path.join(fixtures, "sentence.bin")))
for i, text in enumerate(sentence_texts):
    seed("file_cipher", "compressed-%d" % i, b"\x01\x05" + struct.pack(">I", len(text)) + zlib.compress(text, 9))
    seed("file_cipher", "plain-%d" % i, b"\x01\x04" + text)
seed("file_cipher", "declares-1GB", b"\x01\x05" + struct.pack(">I", 1 << 30) + zlib.compress(b"a" * 64, 9))
seed("file_cipher", "empty-qcompress", b"\x01\x05\x00\x00\x00\x00")

# archive_extraction: real article archives.
archives = [os.path.join(fixtures, "info-zip-article.zip")] + files(os.path.join(content, "archives"), ".zip")[:3]
for i, path in enumerate(archives):
    seed("archive_extraction", "archive-%d" % i, read(path))

# page_record: the records the pages hand over, and article lists.
catalog_path = os.path.join(content, "catalog.json")
records = [{"uuid": "42", "thumbnail_url": "http://127.0.0.1:8642/pool/article/AR-1.JPG?v=1"}]
if os.path.exists(catalog_path):
    catalog = json.loads(read(catalog_path))
    records += catalog.get("channels", [])[:1] + catalog.get("articles", [])[:2]
for i, record in enumerate(records):
    seed("page_record", "record-%d" % i, json.dumps(record, ensure_ascii=False))
seed("page_record", "article-list", json.dumps({str(r.get("uuid")): 1 for r in records}))

# The sample service's parsers.
uuid = "5f0c2b8e-91a4-4d3b-8e6a-1c7d2f4a9b01"
targets = ["/api/v4/lumo/archive/%s?type=0" % uuid, "/api/v3/media/Mp3/%s" % uuid,
           "/api/v4/lumo/sentence/%s" % uuid, "/pool/channel/CH-VIDA.JPG?v=1", "/media/%s.mp3" % uuid,
           "/api/v3/media/mp3/%s?agent=kelmar%%20lumo&token=QYN%%20eyJ0IjoiMSJ9" % uuid, "/%2e%2e/%C3%A9?a=+b&c"]
for i, target in enumerate(targets):
    seed("service_url", "target-%d" % i, target)
for i, (size, header) in enumerate([(1000, "bytes=0-99"), (1000, "bytes=-500"), (1000, "bytes=100-"),
                                    (10, "bytes=5-2,7-9"), (0, "bytes=0-0"), (1 << 20, "bytes=1048575-")]):
    seed("service_range", "range-%d" % i, struct.pack("<I", size) + header.encode())
fields = {"t": base64.b64encode(b"1719820711").decode(), "token": "", "urlsign": "c2lnbmF0dXJl", "userid": " "}
authorization = "QYN " + base64.b64encode(json.dumps(fields, separators=(",", ":")).encode()).decode()
for i, target in enumerate(targets[:3]):
    seed("service_authorization", "authorization-%d" % i, authorization + "\n" + target)
heads = [
    "GET %s HTTP/1.1\r\nHost: 127.0.0.1:8642\r\nAuthorization: %s\r\nRange: bytes=0-10\r\n\r\n" % (targets[2], authorization),
    "POST /api/v4/lumo/user/guest HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\n{}",
    "POST /control/faults HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n{\"a\"\r\n0\r\n\r\n",
    "HEAD /media/%s.mp3 HTTP/1.0\r\n\r\n" % uuid,
]
for i, head in enumerate(heads):
    seed("service_request_head", "head-%d" % i, head)
