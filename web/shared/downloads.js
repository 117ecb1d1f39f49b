/* The download list and the history of deleted articles: the page objects `downloadData` and
   `historyChannel` that the native side feeds. */
(function (global) {
    'use strict';

    var el = Miravela.el;
    var KINDS = { archive: '文章', mp3: '音频', lrc: '句子' };

    var store = {
        channels: {},
        articles: {},
        order: [],
        deleted: [],
        deletedRecords: {},
        studied: [],
        loaded: {}
    };
    var listeners = [];

    function notify(what) {
        listeners.forEach(function (listener) { listener(what); });
    }

    function decodeRecord(text) {
        try {
            return JSON.parse(Miravela.decodeBase64Utf8(String(text)));
        } catch (e) {
            try {
                return JSON.parse(String(text));
            } catch (ignored) {
                return null;
            }
        }
    }

    function articleEntry(id) {
        if (!store.articles[id]) {
            store.articles[id] = { data: { uuid: id }, state: 'downloading', progress: {} };
            store.order.push(id);
        }
        return store.articles[id];
    }

    function addArticle(record, downloadState) {
        var entry = articleEntry(String(record.uuid));
        entry.data = record;
        entry.state = downloadState === 'finished' ? 'finished' : (downloadState || entry.state);
    }

    global.downloadData = {
        appendData: function (kind, data, downloadState) {
            var record = decodeRecord(data);
            if (!record) {
                return;
            }
            if (kind === 'channelData') {
                store.channels[String(record.uuid)] = record;
            } else if (kind === 'articleData') {
                addArticle(record, downloadState);
            }
            notify(kind);
        },
        // The whole stored list at once (JSON text { channels: [...], articles: [...] }): one
        // notice, so a page renders once however long the library is.
        appendBatch: function (data) {
            var batch = null;
            try {
                batch = JSON.parse(String(data));
            } catch (e) {
                return;
            }
            if (!batch || typeof batch !== 'object') {
                return;
            }
            (Array.isArray(batch.channels) ? batch.channels : []).forEach(function (record) {
                if (record && record.uuid !== undefined) {
                    store.channels[String(record.uuid)] = record;
                }
            });
            (Array.isArray(batch.articles) ? batch.articles : []).forEach(function (record) {
                if (record && record.uuid !== undefined) {
                    addArticle(record, record.downloadState || 'downloading');
                }
            });
            notify('batch');
        },
        downloadProgress: function (received, total, kind, articleId) {
            var entry = articleEntry(String(articleId));
            entry.progress[kind] = { received: Number(received) || 0, total: Number(total) || 0 };
            notify('progress');
        },
        downloadFinished: function (articleId) {
            var entry = articleEntry(String(articleId));
            entry.state = 'finished';
            Object.keys(entry.progress).forEach(function (kind) {
                entry.progress[kind].received = entry.progress[kind].total;
            });
            notify('finished');
        },
        getDataFinished: function (type) {
            store.loaded[type] = true;
            notify('loaded');
        },
        // The native side holds the batch while it calls this; it crosses as a string.
        takeBatch: function () {
            var text = Miravela.call('WebApi', 'takeDownloadBatch');
            if (text) {
                global.downloadData.appendBatch(text);
            }
        },
        // Marks an article as requested before the first reply arrives.
        started: function (record) {
            var entry = articleEntry(String(record.uuid));
            entry.data = record;
            if (entry.state !== 'finished') {
                entry.state = 'downloading';
            }
            notify('progress');
        },
        forget: function (articleId) {
            delete store.articles[articleId];
            store.order = store.order.filter(function (id) { return id !== articleId; });
            notify('articleData');
        },
        store: store,
        listen: function (listener) { listeners.push(listener); }
    };

    global.historyChannel = {
        setDeletedArticleId: function (list) {
            store.deleted = String(list || '').split(',').filter(function (id) { return id.length > 0; });
            notify('history');
        },
        // The history of study kept by the data page (base64 JSON list, newest first).
        setStudyHistory: function (base64) {
            var list = decodeRecord(base64);
            store.studied = Array.isArray(list) ? list : [];
            notify('history');
        },
        // The records of the deleted articles, so the history names them offline too.
        setDeletedArticles: function (base64) {
            var list = decodeRecord(base64);
            store.deletedRecords = {};
            (Array.isArray(list) ? list : []).forEach(function (record) {
                store.deletedRecords[String(record.uuid)] = record;
            });
            notify('history');
        }
    };

    // The bar of one file kind: its own bytes, 0 before it reports.
    function kindPercent(entry, kind) {
        if (entry.state === 'finished') {
            return 100;
        }
        var p = entry.progress[kind];
        return p && p.total > 0 ? Math.min(100, Math.floor(p.received * 100 / p.total)) : 0;
    }

    // The whole download: the mean of the bars shown beside it, so the two always agree.
    function percentOf(entry) {
        if (entry.state === 'finished') {
            return 100;
        }
        var kinds = Object.keys(KINDS);
        var sum = kinds.reduce(function (total, kind) { return total + kindPercent(entry, kind); }, 0);
        return Math.min(99, Math.floor(sum / kinds.length));
    }

    function renderList(container, onOpen) {
        Miravela.clear(container);
        if (store.order.length === 0) {
            container.appendChild(el('p', { className: 'empty' }, '还没有下载的文章。打开一篇文章，点击“下载”即可离线收听。'));
            return;
        }
        var rows = document.createDocumentFragment();
        store.order.slice().reverse().forEach(function (id) {
            var entry = store.articles[id];
            var bars = Object.keys(KINDS).map(function (kind) {
                var value = kindPercent(entry, kind);
                return el('div', { className: 'kind' }, [el('span', {}, KINDS[kind]),
                    el('progress', { max: 100, value: value })]);
            });
            var title = entry.data.title || ('文章 ' + id);
            var row = el('li', { className: 'download ' + entry.state, dataset: { id: id } }, [
                el('div', { className: 'title' }, title),
                el('div', { className: 'status' }, entry.state === 'finished' ? '已下载' : '下载中 ' + percentOf(entry) + '%'),
                el('div', { className: 'kinds' }, bars)
            ]);
            if (entry.state === 'finished' && onOpen) {
                row.appendChild(el('button', { className: 'link', onclick: function () { onOpen(entry.data); } }, '打开'));
            }
            rows.appendChild(row);
        });
        container.appendChild(rows);
    }

    global.MiravelaDownloads = { store: store, renderList: renderList, percentOf: percentOf };
})(window);
