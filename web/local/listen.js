/* Data page: the local article database and the user's stored values, kept in local storage. */
(function (global) {
    'use strict';

    var storage = global.localStorage;
    var PREFIX = 'miravela.';

    function readJson(key, fallback) {
        var text = storage.getItem(PREFIX + key);
        if (text === null) {
            return fallback;
        }
        try {
            return JSON.parse(text);
        } catch (e) {
            return fallback;
        }
    }

    function writeJson(key, value) {
        storage.setItem(PREFIX + key, JSON.stringify(value));
    }

    // What a first run starts with: a volume that can be heard.
    var DEFAULTS = { volume: '80' };

    // Stored values come back as the text they were saved with.
    global.getData = function (key) {
        var value = storage.getItem(PREFIX + 'value.' + key);
        if (value === null) {
            return DEFAULTS.hasOwnProperty(key) ? DEFAULTS[key] : '';
        }
        return value;
    };

    global.setData = function (key, value) {
        storage.setItem(PREFIX + 'value.' + key, String(value));
    };

    // Moves the article to the end of the deleted list; a bare id keeps the record that names it.
    function rememberDeleted(record) {
        var id = String(record.uuid);
        var deleted = readJson('deleted', []);
        var entry = deleted.filter(function (known) { return known.uuid === id; })[0] || {};
        Object.keys(record).forEach(function (key) { entry[key] = record[key]; });
        entry.uuid = id;
        deleted = deleted.filter(function (known) { return known.uuid !== id; });
        deleted.push(entry);
        writeJson('deleted', deleted);
    }

    function forgetDeleted(id) {
        var deleted = readJson('deleted', []);
        var left = deleted.filter(function (entry) { return entry.uuid !== id; });
        if (left.length !== deleted.length) {
            writeJson('deleted', left);
        }
    }

    function api() {
        return Miravela.bridge('ListenApi');
    }

    // Each article is its own stored item, so a download step reads and writes one record; the
    // order of the library is a list of ids beside them.
    var ARTICLE = 'article.';
    var ARTICLE_IDS = 'articleIds';

    function articleIds() {
        var ids = readJson(ARTICLE_IDS, null);
        if (ids !== null) {
            return ids;
        }
        // Records kept by earlier versions as one object; moved into items once.
        var legacy = readJson('articles', {});
        ids = Object.keys(legacy);
        ids.forEach(function (id) { writeJson(ARTICLE + id, legacy[id]); });
        writeJson(ARTICLE_IDS, ids);
        storage.removeItem(PREFIX + 'articles');
        return ids;
    }

    var migrated = false;

    function readArticle(id) {
        if (!migrated) {
            articleIds();
            migrated = true;
        }
        return readJson(ARTICLE + id, null);
    }

    // Only a new article touches the list of ids.
    function writeArticle(id, article) {
        if (readArticle(id) === null) {
            var ids = articleIds();
            if (ids.indexOf(id) < 0) {
                ids.push(id);
                writeJson(ARTICLE_IDS, ids);
            }
        }
        writeJson(ARTICLE + id, article);
    }

    function removeArticle(id) {
        var ids = articleIds();
        storage.removeItem(PREFIX + ARTICLE + id);
        writeJson(ARTICLE_IDS, ids.filter(function (known) { return known !== id; }));
    }

    function articleList() {
        return articleIds().map(function (id) { return readJson(ARTICLE + id, null); })
            .filter(function (article) { return article !== null; });
    }

    function allArticles() {
        var articles = {};
        articleIds().forEach(function (id) {
            var article = readJson(ARTICLE + id, null);
            if (article !== null) {
                articles[id] = article;
            }
        });
        return articles;
    }

    global.ListenDb = {
        articles: allArticles,
        channels: function () { return readJson('channels', {}); },
        articleIds: function () { return articleIds().join(','); },
        insertArticleData: function (base64) {
            var article = JSON.parse(Miravela.decodeBase64Utf8(base64));
            var id = String(article.uuid);
            var previous = readArticle(id) || {};
            article.downloadState = previous.downloadState || 'downloading';
            writeArticle(id, article);
            // Downloaded again: no longer among the deleted ones.
            forgetDeleted(id);
        },
        insertChannelData: function (base64) {
            var channel = JSON.parse(Miravela.decodeBase64Utf8(base64));
            var channels = readJson('channels', {});
            channels[channel.uuid] = channel;
            writeJson('channels', channels);
        },
        updateArticleData: function (articleId, base64) {
            var id = String(articleId);
            var update = JSON.parse(Miravela.decodeBase64Utf8(base64));
            var article = readArticle(id) || {};
            Object.keys(update).forEach(function (key) { article[key] = update[key]; });
            writeArticle(id, article);
        },
        deleteArticleData: function (articleId) {
            var id = String(articleId);
            var article = readArticle(id);
            if (article) {
                rememberDeleted(article);
                removeArticle(id);
            }
        },
        // The deleted articles, newest last, kept with their records so the history can name them.
        addDeleted: function (articleId) {
            rememberDeleted({ uuid: String(articleId) });
        },
        removeDeleted: function (articleId) {
            forgetDeleted(String(articleId));
        },
        deletedIds: function () {
            return readJson('deleted', []).map(function (entry) { return entry.uuid; }).join(',');
        },
        deletedArticles: function () {
            return JSON.stringify(readJson('deleted', []));
        },
        // One visit of an article, as the reader reports it; see MiravelaHistory.record.
        recordStudy: function (base64) {
            var visit = JSON.parse(Miravela.decodeBase64Utf8(base64));
            writeJson('studied', global.MiravelaHistory.record(readJson('studied', []), visit));
        },
        studyHistory: function () {
            return JSON.stringify(readJson('studied', []));
        },
        deleteChannelData: function (channelId) {
            var channels = readJson('channels', {});
            delete channels[channelId];
            writeJson('channels', channels);
        },
        setDownloadState: function (articleId) {
            var id = String(articleId);
            var article = readArticle(id);
            if (article) {
                article.downloadState = 'finished';
                writeJson(ARTICLE + id, article);
            }
        },
        // Hands the download list to the main page through the bridge.
        getDownloadData: function () {
            var bridge = api();
            if (!bridge) {
                return;
            }
            var channels = readJson('channels', {});
            var batch = {
                channels: Object.keys(channels).map(function (id) { return channels[id]; }),
                articles: articleList()
            };
            if (typeof bridge.setDownloadBatch === 'function') {
                // The whole list crosses the bridge once, so the library renders once; as JSON text,
                // since decoding a long base64 text costs the main page more than the list itself.
                bridge.setDownloadBatch(JSON.stringify(batch));
            } else {
                // Rows travel as a quoted base64 text; the bridge drops the quotes.
                var quoted = function (record) {
                    return '"' + Miravela.encodeBase64Utf8(JSON.stringify(record)) + '"';
                };
                batch.channels.forEach(function (channel) { bridge.setDownloadChannel(quoted(channel)); });
                batch.articles.forEach(function (article) {
                    bridge.setDownloadArticle(quoted(article), article.downloadState || 'downloading');
                });
            }
            bridge.getDataFinished('download');
        },
        getArticleData: function () {
            var bridge = api();
            if (bridge) {
                bridge.getDataFinished('article');
            }
        }
    };
})(window);
