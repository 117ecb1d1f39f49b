'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const webDir = path.join(__dirname, '..', '..', 'web');

// Local storage as QtWebKit keeps it: text items, with a count of writes per key.
function fakeStorage(initial) {
    const items = new Map(Object.entries(initial || {}));
    const writes = new Map();
    return {
        items,
        writes,
        getItem: (key) => (items.has(key) ? items.get(key) : null),
        setItem: (key, value) => {
            items.set(key, String(value));
            writes.set(key, (writes.get(key) || 0) + 1);
        },
        removeItem: (key) => { items.delete(key); }
    };
}

// The data page and the main page's download list, each in its own script scope as in the program;
// the data page's bridge hands its calls to the main page the way the native side does.
function loadPages(storage) {
    const calls = [];
    const common = fs.readFileSync(path.join(webDir, 'shared', 'common.js'), 'utf8');
    const scope = (extra) => {
        const window = Object.assign({ atob, btoa, document: { readyState: 'complete', addEventListener: () => {} } }, extra);
        window.window = window;
        const context = vm.createContext(window);
        vm.runInContext(common, context);
        return context;
    };
    // The native side holds the batch while the main page takes it.
    let pendingBatch = '';
    const main = scope({ WebApi: { takeDownloadBatch: () => { const text = pendingBatch; pendingBatch = ''; return text; } } });
    vm.runInContext(fs.readFileSync(path.join(webDir, 'shared', 'downloads.js'), 'utf8'), main);
    const listenApi = {
        setDownloadChannel: (row) => { calls.push('channel'); main.downloadData.appendData('channelData', row.slice(1, -1)); },
        setDownloadArticle: (row, state) => {
            calls.push('article');
            main.downloadData.appendData('articleData', row.slice(1, -1), state);
        },
        setDownloadBatch: (batch) => {
            calls.push('batch');
            pendingBatch = batch;
            main.downloadData.takeBatch();
            pendingBatch = '';
        },
        getDataFinished: (type) => { calls.push('finished ' + type); main.downloadData.getDataFinished(type); }
    };
    const data = scope({ localStorage: storage, ListenApi: listenApi, MiravelaHistory: {} });
    vm.runInContext(fs.readFileSync(path.join(webDir, 'local', 'listen.js'), 'utf8'), data);
    const notices = [];
    main.downloadData.listen((what) => notices.push(what));
    return { data, main, calls, notices };
}

const encode = (record) => Buffer.from(JSON.stringify(record), 'utf8').toString('base64');

test('records kept as one object by earlier versions load, once moved into their own items', () => {
    const storage = fakeStorage({
        'miravela.articles': JSON.stringify({
            a1: { uuid: 'a1', title: 'El mercado', channel_uuid: 'c1', downloadState: 'finished' },
            a2: { uuid: 'a2', title: 'La ñandú', channel_uuid: 'c1', downloadState: 'downloading' }
        }),
        'miravela.channels': JSON.stringify({ c1: { uuid: 'c1', title: 'Noticias' } })
    });
    const pages = loadPages(storage);
    pages.data.ListenDb.getDownloadData();

    assert.deepStrictEqual(pages.calls, ['batch', 'finished download']);
    assert.deepStrictEqual(pages.notices, ['batch', 'loaded']);
    const store = pages.main.MiravelaDownloads.store;
    assert.deepStrictEqual(Array.from(store.order), ['a1', 'a2']);
    assert.strictEqual(store.articles.a1.state, 'finished');
    assert.strictEqual(store.articles.a2.state, 'downloading');
    assert.strictEqual(store.articles.a2.data.title, 'La ñandú');
    assert.strictEqual(store.channels.c1.title, 'Noticias');
    assert.strictEqual(storage.getItem('miravela.articles'), null);
    assert.deepStrictEqual(JSON.parse(storage.getItem('miravela.articleIds')), ['a1', 'a2']);

    // A second start reads the moved records as they are.
    const again = loadPages(storage);
    assert.strictEqual(again.data.ListenDb.articleIds(), 'a1,a2');
    assert.strictEqual(again.data.ListenDb.articles().a1.title, 'El mercado');
});

test('a download step writes its own record and nothing else', () => {
    const storage = fakeStorage();
    const pages = loadPages(storage);
    const db = pages.data.ListenDb;
    for (let index = 0; index < 50; index++) {
        db.insertArticleData(encode({ uuid: 'id' + index, title: 'Artículo ' + index }));
    }
    storage.writes.clear();

    db.updateArticleData('id7', encode({ title_cn: '文章' }));
    db.setDownloadState('id7');
    assert.deepStrictEqual(Array.from(storage.writes.keys()), ['miravela.article.id7']);
    assert.deepStrictEqual(JSON.parse(storage.getItem('miravela.article.id7')),
        { uuid: 'id7', title: 'Artículo 7', downloadState: 'finished', title_cn: '文章' });

    // Stepping an unknown article does not invent a record.
    db.setDownloadState('missing');
    assert.strictEqual(storage.getItem('miravela.article.missing'), null);
});

test('deleting keeps the others in their order and remembers the deleted record', () => {
    const storage = fakeStorage();
    const pages = loadPages(storage);
    const db = pages.data.ListenDb;
    ['x', 'y', 'z'].forEach((id) => db.insertArticleData(encode({ uuid: id, title: id.toUpperCase() })));
    db.deleteArticleData('y');
    assert.strictEqual(db.articleIds(), 'x,z');
    assert.strictEqual(storage.getItem('miravela.article.y'), null);
    assert.strictEqual(db.deletedIds(), 'y');
    assert.strictEqual(JSON.parse(db.deletedArticles())[0].title, 'Y');

    // Downloaded again: back at the end, no longer deleted, its earlier state not kept.
    db.insertArticleData(encode({ uuid: 'y', title: 'Y' }));
    assert.strictEqual(db.articleIds(), 'x,z,y');
    assert.strictEqual(db.deletedIds(), '');
    assert.strictEqual(db.articles().y.downloadState, 'downloading');
});

test('without the batch slot the rows still cross one by one', () => {
    const storage = fakeStorage();
    const pages = loadPages(storage);
    pages.data.ListenDb.insertChannelData(encode({ uuid: 'c1', title: 'Canal' }));
    pages.data.ListenDb.insertArticleData(encode({ uuid: 'a1', title: 'Uno', channel_uuid: 'c1' }));
    delete pages.data.ListenApi.setDownloadBatch;
    pages.data.ListenDb.getDownloadData();
    assert.deepStrictEqual(pages.calls, ['channel', 'article', 'finished download']);
    assert.strictEqual(pages.main.MiravelaDownloads.store.articles.a1.data.title, 'Uno');
});

test('a broken batch changes nothing', () => {
    const pages = loadPages(fakeStorage());
    pages.main.downloadData.appendBatch('{ not json');
    pages.main.downloadData.appendBatch(JSON.stringify({ articles: [null, { title: 'no id' }], channels: 'x' }));
    assert.deepStrictEqual(Array.from(pages.main.MiravelaDownloads.store.order), []);
});
