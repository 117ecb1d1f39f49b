/* Local library: downloaded channels and articles, read and played without a network. */
(function (global) {
    'use strict';

    var el = Miravela.el;
    var Reader = global.MiravelaReader;
    var call = function () {
        return Miravela.call.apply(null, ['WebApi'].concat(Array.prototype.slice.call(arguments)));
    };

    var page = { articles: [], articleIndex: -1, wanted: { channelId: '', articleId: '' } };

    function parameters() {
        var result = {};
        global.location.search.replace(/^\?/, '').split('&').forEach(function (pair) {
            var parts = pair.split('=');
            if (parts[0]) {
                result[decodeURIComponent(parts[0])] = decodeURIComponent(parts[1] || '');
            }
        });
        return result;
    }

    function show(view) {
        if (view !== 'review') {
            global.MiravelaReview.close();
        }
        Miravela.byId('view-library').hidden = view !== 'library';
        Miravela.byId('view-reader').hidden = view !== 'reader';
        Miravela.byId('view-review').hidden = view !== 'review';
        Miravela.byId('show-library').classList.toggle('active', view !== 'review');
        Miravela.byId('show-review').classList.toggle('active', view === 'review');
        if (view !== 'reader') {
            call('setPrintAble', false);
            call('cancelPlay');
            media.hideVideoFrame();
        }
        if (view === 'review') {
            global.MiravelaReview.open();
        }
    }

    function fail(message) {
        Miravela.byId('banner-text').textContent = message;
        Miravela.byId('banner').hidden = false;
    }

    function finishedArticles() {
        var store = MiravelaDownloads.store;
        return store.order.map(function (id) { return store.articles[id]; }).filter(function (entry) {
            return entry.state === 'finished';
        }).map(function (entry) { return entry.data; });
    }

    function renderLibrary() {
        var library = Miravela.clear(Miravela.byId('library'));
        var groupsShown = document.createDocumentFragment();
        var store = MiravelaDownloads.store;
        page.articles = finishedArticles();
        // Rows deleted in this visit stay where they were, marked, so nothing slides under the pointer.
        var rows = store.order.map(function (id) { return store.articles[id]; }).filter(function (entry) {
            return entry.state === 'finished' || entry.state === 'deleted';
        });
        if (rows.length === 0) {
            library.appendChild(el('p', { className: 'empty' }, '还没有下载完成的文章。回到在线频道，打开文章后点击“下载”。'));
            return;
        }
        var groups = {};
        rows.forEach(function (entry) {
            var key = String(entry.data.channel_uuid || '');
            (groups[key] = groups[key] || []).push(entry);
        });
        Object.keys(groups).forEach(function (channelId) {
            var channel = store.channels[channelId] || { title: '其他' };
            var list = el('ul', { className: 'article-list' });
            groups[channelId].forEach(function (entry) {
                var article = entry.data;
                if (entry.state === 'deleted') {
                    list.appendChild(el('li', { className: 'article deleted', dataset: { id: String(article.uuid) } }, [
                        el('div', { className: 'article-body' }, [el('h3', {}, String(article.title || '')),
                            el('p', {}, '已删除')])]));
                    return;
                }
                list.appendChild(el('li', { className: 'article', dataset: { id: String(article.uuid) } }, [
                    el('button', { type: 'button', className: 'article-open', onclick: function () { openArticle(article); } }, [
                        el('div', { className: 'article-body' }, [el('h3', {}, String(article.title || '')),
                            el('p', {}, String(article.title_cn || article.summary || ''))])]),
                    el('div', { className: 'row-actions' }, [
                        el('button', { type: 'button', className: 'control export', onclick: function () { exportMedia(article); } }, '导出'),
                        showConfirming(el('button', { type: 'button', className: 'control danger delete',
                            dataset: { id: String(article.uuid) }, onclick: function (click) { remove(article, click.currentTarget); } }, '删除'))
                    ])
                ]));
            });
            groupsShown.appendChild(el('section', { className: 'channel-group', dataset: { id: channelId } }, [
                el('h2', {}, [String(channel.title || ''), channel.title_cn ? el('small', {}, ' ' + channel.title_cn) : null]),
                list]));
        });
        // Built apart and attached once: one layout for the whole list.
        library.appendChild(groupsShown);
    }

    function mediaPath(article) {
        return Reader.state.zipDir + '/' + article.uuid + '.rar';
    }

    function openArticle(article) {
        var sentences = MiravelaText.parseSentences(call('getFileContent', String(article.uuid), 'lrc') || '');
        if (sentences.length === 0) {
            fail('这篇文章的句子数据无法读取，请删除后重新下载。');
            return;
        }
        Miravela.byId('banner').hidden = true;
        page.articleIndex = page.articles.indexOf(article);
        call('getZipDir');
        var content = call('getFileContent', String(article.uuid), 'article');
        var head = Object.assign({}, article);
        if (content && content !== 'error') {
            // The article's own page from its archive: titles, and the cover that works offline.
            var doc = new DOMParser().parseFromString(content, 'text/html');
            var text = function (selector) {
                var node = doc.querySelector(selector);
                return node ? node.textContent.trim() : '';
            };
            head.title = text('h1.title') || head.title;
            head.title_cn = text('p.title-cn') || head.title_cn;
            head.summary = text('p.summary') || head.summary;
            if (doc.querySelector('img.cover')) {
                head.image_url = 'file://' + Reader.state.zipDir + '/articleContent/images/cover.jpg';
            }
        }
        show('reader');
        Reader.open(head, sentences, 'file:///' + mediaPath(article), 'local');
    }

    function exportMedia(article) {
        var video = Reader.isVideo(article);
        call('saveExportFile', mediaPath(article), String(article.title || article.uuid) + (video ? '.mp4' : '.mp3'));
    }

    // The article whose delete button waits for its second click. Kept apart from the button: the
    // list is rebuilt whenever the library's records arrive, and the rebuilt button still asks.
    var confirming = { id: '', timer: null };

    function showConfirming(button) {
        var asking = button.dataset.id === confirming.id;
        button.classList.toggle('confirm', asking);
        button.textContent = asking ? '确认删除' : '删除';
        return button;
    }

    function askToConfirm(id) {
        clearTimeout(confirming.timer);
        confirming.id = id;
        confirming.timer = id ? setTimeout(function () { askToConfirm(''); }, 4000) : null;
        Array.prototype.forEach.call(document.querySelectorAll('#library .delete'), showConfirming);
    }

    // From a button, the first click asks for a second one within a few seconds.
    function remove(article, button) {
        var id = String(article.uuid);
        if (button && confirming.id !== id) {
            askToConfirm(id);
            return;
        }
        askToConfirm('');
        call('deleteArticleData', id, String(article.channel_uuid || ''));
        call('setDeleteArticleId', id);
        var entry = MiravelaDownloads.store.articles[id];
        if (entry) {
            entry.state = 'deleted';
        }
        renderLibrary();
        Miravela.toast('已删除《' + (article.title || id) + '》');
    }

    function step(offset) {
        var index = page.articleIndex + offset;
        if (index >= 0 && index < page.articles.length) {
            openArticle(page.articles[index]);
        }
    }

    Miravela.ready(function () {
        page.wanted = { channelId: parameters().channelId || '', articleId: parameters().articleId || '' };
        Reader.mount(Miravela.byId('view-reader'));
        Reader.hooks.nextArticle = function () { step(1); };
        Reader.hooks.previousArticle = function () { step(-1); };
        Miravela.byId('reader-back').addEventListener('click', function () { show('library'); });
        Miravela.byId('show-library').addEventListener('click', function () { show('library'); });
        global.MiravelaReview.mount(Miravela.byId('view-review'));
        Miravela.byId('show-review').addEventListener('click', function () { show('review'); });
        Miravela.byId('goto-online').addEventListener('click', function () { call('gotoOnline'); });
        var pendingRender = null;
        downloadData.listen(function (what) {
            // Progress and history do not change the finished rows.
            if (what === 'progress' || what === 'history') {
                return;
            }
            // The stored list is followed at once by its end: one render for both.
            if (what === 'batch') {
                pendingRender = pendingRender || setTimeout(function () {
                    pendingRender = null;
                    renderLibrary();
                }, 0);
                return;
            }
            clearTimeout(pendingRender);
            pendingRender = null;
            renderLibrary();
            if (what === 'loaded' && page.wanted.articleId) {
                var wanted = page.articles.filter(function (a) { return String(a.uuid) === page.wanted.articleId; })[0];
                page.wanted.articleId = '';
                if (wanted) {
                    openArticle(wanted);
                }
            }
        });
        show('library');
        renderLibrary();
        call('getZipDir');
        call('pageLoaded', 'local');
    });

    global.MiravelaLocal = { page: page, openArticle: openArticle, exportMedia: exportMedia, remove: remove, show: show };
})(window);
