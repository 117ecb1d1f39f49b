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

    global.ListenDb = {
        articles: function () { return readJson('articles', {}); },
        channels: function () { return readJson('channels', {}); },
        articleIds: function () { return Object.keys(readJson('articles', {})).join(','); },
        insertArticleData: function (base64) {
            var article = JSON.parse(Miravela.decodeBase64Utf8(base64));
            var articles = readJson('articles', {});
            var previous = articles[article.uuid] || {};
            article.downloadState = previous.downloadState || 'downloading';
            articles[article.uuid] = article;
            writeJson('articles', articles);
            // Downloaded again: no longer among the deleted ones.
            forgetDeleted(String(article.uuid));
        },
        insertChannelData: function (base64) {
            var channel = JSON.parse(Miravela.decodeBase64Utf8(base64));
            var channels = readJson('channels', {});
            channels[channel.uuid] = channel;
            writeJson('channels', channels);
        },
        updateArticleData: function (articleId, base64) {
            var articles = readJson('articles', {});
            var update = JSON.parse(Miravela.decodeBase64Utf8(base64));
            var article = articles[articleId] || {};
            Object.keys(update).forEach(function (key) { article[key] = update[key]; });
            articles[articleId] = article;
            writeJson('articles', articles);
        },
        deleteArticleData: function (articleId) {
            var articles = readJson('articles', {});
            if (articles[articleId]) {
                rememberDeleted(articles[articleId]);
            }
            delete articles[articleId];
            writeJson('articles', articles);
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
            var articles = readJson('articles', {});
            if (articles[articleId]) {
                articles[articleId].downloadState = 'finished';
                writeJson('articles', articles);
            }
        },
        // Hands the download list to the main page through the bridge.
        getDownloadData: function () {
            var bridge = api();
            if (!bridge) {
                return;
            }
            // Rows travel as a quoted base64 text; the bridge drops the quotes.
            var quoted = function (record) {
                return '"' + Miravela.encodeBase64Utf8(JSON.stringify(record)) + '"';
            };
            var channels = readJson('channels', {});
            Object.keys(channels).forEach(function (id) {
                bridge.setDownloadChannel(quoted(channels[id]));
            });
            var articles = readJson('articles', {});
            Object.keys(articles).forEach(function (id) {
                var article = articles[id];
                bridge.setDownloadArticle(quoted(article), article.downloadState || 'downloading');
            });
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
