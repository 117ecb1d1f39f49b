#!/usr/bin/env python3
"""Writes the data-folder fixture `orphans/` of the recovery tests: article files left without
records by an earlier version or a crash, beside the files the program keeps there anyway.

Run from this folder: python3 make_orphans.py
"""
import json
import os
import zipfile

from cipher_vectors import SENTENCE_KEY, encrypt

FOLDER = "orphans"


def sentence_file(record):
    return encrypt(json.dumps(record, ensure_ascii=False).encode("utf-8"), SENTENCE_KEY, 0x5A, 1, 2)


def write(name, data):
    with open(os.path.join(FOLDER, name), "wb") as out:
        out.write(data)


def archive(name, uuid, title):
    # Stored without a password: the scan never opens it, only the article page would.
    with zipfile.ZipFile(os.path.join(FOLDER, name), "w") as out:
        out.writestr("index.html", f'<article data-uuid="{uuid}"><h1 class="title">{title}</h1></article>')


def article(uuid, title, title_cn, media_type):
    return {"uuid": uuid, "title": title, "title_cn": title_cn, "media_type": media_type,
            "duration_ms": 42000, "sentences": [{"start_ms": 0, "text": "Hola.", "translation": "你好。"}]}


os.makedirs(FOLDER, exist_ok=True)
# Complete and readable: offered back.
for uuid, title, title_cn, media in (("a1b2c3d4-0000-4000-8000-000000000001", "El mercado", "市场", "1"),
                                      ("a1b2c3d4-0000-4000-8000-000000000002", "El metro de Madrid", "马德里地铁", "4")):
    write(uuid + ".bin", sentence_file(article(uuid, title, title_cn, media)))
    write(uuid + ".rar", b"ID3 media bytes of " + uuid.encode())
    archive(uuid + ".zip", uuid, title)
# Has a record in the library: not an orphan.
known = "c0ffee00-0000-4000-8000-000000000003"
write(known + ".bin", sentence_file(article(known, "La siesta", "午睡", "1")))
write(known + ".rar", b"media")
archive(known + ".zip", known, "La siesta")
# A sentence file that does not decipher, beside its media: listed for deletion.
broken = "deadbeef-0000-4000-8000-000000000004"
write(broken + ".bin", b"\x03\x05 not a sentence file")
write(broken + ".rar", b"media")
# Readable sentence data naming another article: listed for deletion.
mismatch = "0dd0dd00-0000-4000-8000-000000000005"
write(mismatch + ".bin", sentence_file(article("someone-else", "Otro", "别的", "1")))
# Only the media of an interrupted download: listed for deletion.
write("5ca1ab1e-0000-4000-8000-000000000006.rar", b"half a media file")
# What the program keeps there besides articles: never touched.
write("settings.ini", b"[General]\nvolume=80\n")
write("lumo_log.txt", b"Debug: started\n")
write("file__0.localstorage", b"SQLite format 3\0")
os.makedirs(os.path.join(FOLDER, "articleContent"), exist_ok=True)
write(os.path.join("articleContent", "index.html"), b"<html></html>")
