/* Start page: channels → articles → reader, downloads and history, all online. */
(function (global) {
    'use strict';

    var el = Miravela.el;
    var api = global.MiravelaApi;
    var Reader = global.MiravelaReader;
    var call = function () {
        return Miravela.call.apply(null, ['WebApi'].concat(Array.prototype.slice.call(arguments)));
    };

    var page = {
        view: 'channels',
        channels: [],
        channel: null,
        articles: [],
        articleIndex: -1,
        retry: null
    };

    function show(view) {
        if (view !== 'review') {
            global.MiravelaReview.close();
        }
        page.view = view;
        ['channels', 'articles', 'reader', 'downloads', 'history', 'review'].forEach(function (name) {
            Miravela.byId('view-' + name).hidden = name !== view;
        });
        var tabs = document.querySelectorAll('.tab[data-view]');
        for (var i = 0; i < tabs.length; i++) {
            tabs[i].classList.toggle('active', tabs[i].dataset.view === view ||
                (view !== 'downloads' && view !== 'history' && view !== 'review' && tabs[i].dataset.view === 'channels'));
        }
        if (view !== 'reader') {
            // Printing is for the article shown.
            call('setPrintAble', false);
            call('cancelPlay');
            media.hideVideoFrame();
        }
        if (view === 'downloads') {
            MiravelaDownloads.renderList(Miravela.byId('download-list'), openArticle);
        }
        if (view === 'history') {
            call('historyLoaded');
            renderHistory();
            global.MiravelaProgress.render(Miravela.byId('progress-panel'));
        }
        if (view === 'review') {
            global.MiravelaReview.open();
        }
    }

    function busy(on) {
        Miravela.byId('spinner').hidden = !on;
    }

    function fail(error, retry) {
        busy(false);
        page.retry = retry;
        var message = (error && error.message) || '出现了问题，请重试。';
        if (error && error.status === 0 && call('proxyConfigured') === true) {
            message += ' 已设置代理服务器，连接失败可能是代理的原因，请在“设置 → 代理”中检查。';
        }
        if (page.channels.length === 0) {
            // Nothing online yet (offline at start): the downloaded articles still play.
            message += ' 没有网络时，可以在“本地文章”里收听已下载的文章。';
        }
        Miravela.byId('banner-text').textContent = message;
        Miravela.byId('banner').hidden = false;
    }

    // Runs load(), showing the spinner, and the error banner with a retry when it fails.
    function attempt(load) {
        Miravela.byId('banner').hidden = true;
        busy(true);
        return api.signIn().then(function (user) {
            // Kept in the data page, so the next start knows who was listening.
            if (user && JSON.stringify(user) !== Reader.state.userInfo) {
                call('saveData', 'userInfo', JSON.stringify(user));
                Reader.state.userInfo = JSON.stringify(user);
            }
        }).then(load).then(function (value) {
            busy(false);
            return value;
        }, function (error) {
            fail(error, function () { attempt(load); });
        });
    }

    function picture(source) {
        return el('img', { className: 'thumb', src: source || '', alt: '', loading: 'lazy' });
    }

    function loadChannels() {
        return attempt(function () {
            return api.channels().then(function (channels) {
                page.channels = channels;
                renderChannels();
            });
        });
    }

    function renderChannels() {
        var grid = Miravela.clear(Miravela.byId('channel-grid'));
        page.channels.forEach(function (channel) {
            var card = el('button', { type: 'button', className: 'card', dataset: { id: String(channel.uuid) },
                onclick: function () { openChannel(channel); } }, [
                picture(channel.thumbnail_url || channel.image_url_thumbnail),
                el('div', { className: 'card-body' }, [el('h3', {}, String(channel.title || '')),
                    el('p', {}, String(channel.title_cn || channel.description_cn || '')),
                    el('span', { className: 'meta' }, [channel.level || '', (channel.article_count || 0) + ' 篇']
                        .filter(Boolean).join(' · '))])
            ]);
            if (channel.color) {
                card.style.borderTop = '4px solid ' + channel.color;
            }
            grid.appendChild(card);
        });
        global.document.body.dataset.channels = String(page.channels.length);
    }

    function openChannel(channel) {
        page.channel = channel;
        Miravela.byId('channel-title').textContent = String(channel.title || '');
        Miravela.byId('channel-description').textContent = String(channel.description_cn || channel.description || '');
        Miravela.byId('channel-picture').src = channel.thumbnail_url || channel.image_url_thumbnail || '';
        Miravela.clear(Miravela.byId('article-list'));
        show('articles');
        return attempt(function () {
            return api.channel(channel.uuid).then(function (result) {
                page.articles = result.articles;
                renderArticles();
            });
        });
    }

    function articleRow(article, onOpen) {
        var seconds = Number(article.duration_ms) / 1000 || 0;
        return el('li', { className: 'article', dataset: { id: String(article.uuid) } }, [
            el('button', { type: 'button', className: 'article-open', onclick: function () { onOpen(article); } }, [
                picture(article.thumbnail_url || article.image_url_thumbnail),
                el('div', { className: 'article-body' }, [el('h3', {}, String(article.title || '')),
                    el('p', {}, String(article.title_cn || article.summary || '')),
                    el('span', { className: 'meta' }, [Reader.isVideo(article) ? '视频' : '音频',
                        MiravelaText.formatTime(seconds), article.level || ''].filter(Boolean).join(' · '))])
            ])
        ]);
    }

    function renderArticles() {
        var list = Miravela.clear(Miravela.byId('article-list'));
        page.articles.forEach(function (article) {
            list.appendChild(articleRow(article, openArticle));
        });
    }

    function openArticle(article) {
        page.articleIndex = page.articles.findIndex(function (a) { return String(a.uuid) === String(article.uuid); });
        show('reader');
        Reader.showHead(article);
        return attempt(function () {
            return api.article(article.uuid).then(function (result) {
                var full = result.article || article;
                page.channel = page.channel || result.channel || null;
                Reader.open(full, MiravelaText.parseSentences(result), full.media_url, 'online');
            });
        });
    }

    function step(offset) {
        var index = page.articleIndex + offset;
        if (page.view === 'reader' && index >= 0 && index < page.articles.length) {
            openArticle(page.articles[index]);
        }
    }

    function download() {
        var article = Reader.state.article;
        if (!article) {
            return;
        }
        if (page.channel) {
            call('downloadChannel', JSON.stringify(page.channel));
        }
        call('downloadArticle', JSON.stringify(article));
        downloadData.started(article);
        Miravela.toast('已开始下载《' + (article.title || '') + '》');
    }

    // What the learner studied, by day, then the deleted articles; always by title.
    // The reader's download button says when the article is already in the library.
    function showDownloadState() {
        var button = Miravela.byId('download-button');
        var article = Reader.state.article;
        if (!button || !article) {
            return;
        }
        var entry = MiravelaDownloads.store.articles[String(article.uuid)];
        var state = entry ? entry.state : '';
        button.textContent = state === 'finished' ? '已下载' : (state === 'downloading' ? '下载中…' : '下载');
        button.disabled = state === 'finished' || state === 'downloading';
    }

    function renderHistory() {
        var list = Miravela.clear(Miravela.byId('history-list'));
        var store = MiravelaDownloads.store;
        var days = global.MiravelaHistory.byDay(store.studied, Date.now());
        list.appendChild(el('li', { className: 'history-section' }, el('h2', {}, '学习记录')));
        if (days.length === 0) {
            list.appendChild(el('li', { className: 'empty' }, '还没有学习记录。打开一篇文章开始学习吧。'));
        }
        days.forEach(function (day) {
            list.appendChild(el('li', { className: 'history-day' }, el('h3', {}, day.label)));
            day.entries.forEach(function (entry) {
                list.appendChild(el('li', { className: 'article studied', dataset: { id: entry.uuid } }, [
                    el('button', { type: 'button', className: 'article-open', onclick: function () {
                        openStudied(entry);
                    } }, [el('div', { className: 'article-body' }, [
                        el('h4', {}, entry.title || '（无标题）'),
                        el('p', {}, entry.title_cn || ''),
                        el('span', { className: 'meta' }, global.MiravelaHistory.describe(entry))])])]));
            });
        });
        list.appendChild(el('li', { className: 'history-section' }, el('h2', {}, '已删除的文章')));
        if (store.deleted.length === 0) {
            list.appendChild(el('li', { className: 'empty' }, '没有删除过的文章。'));
            return;
        }
        store.deleted.slice().reverse().forEach(function (id) {
            var record = store.deletedRecords[id] || { uuid: id, title: '（标题未知）' };
            var row = articleRow(record, openArticle);
            row.classList.add('deleted-article');
            list.appendChild(row);
            if (!store.deletedRecords[id]) {
                api.article(id).then(function (result) {
                    var named = articleRow(result.article, openArticle);
                    named.classList.add('deleted-article');
                    list.replaceChild(named, row);
                }, function () {});
            }
        });
    }

    // A studied article opens from the library when it is downloaded, else online.
    function openStudied(entry) {
        var download = MiravelaDownloads.store.articles[entry.uuid];
        if (entry.local && download && download.state === 'finished') {
            call('gotoLocal', '', entry.uuid);
            return;
        }
        page.articles = [];
        openArticle({ uuid: entry.uuid, title: entry.title, title_cn: entry.title_cn });
    }

    Miravela.ready(function () {
        Reader.mount(Miravela.byId('view-reader'), [
            el('button', { type: 'button', id: 'download-button', className: 'control', onclick: download }, '下载'),
            el('button', { type: 'button', id: 'print-button', className: 'control', onclick: function () {
                if (Reader.state.article) {
                    call('setPrintAble', true);
                    call('printArticle');
                }
            } }, '打印')
        ]);
        global.MiravelaReview.mount(Miravela.byId('view-review'));
        Reader.hooks.nextArticle = function () { step(1); };
        Reader.hooks.previousArticle = function () { step(-1); };
        Miravela.byId('reader-back').addEventListener('click', function () {
            show(page.channel ? 'articles' : 'channels');
        });
        Miravela.byId('articles-back').addEventListener('click', function () { show('channels'); });
        Miravela.byId('banner-retry').addEventListener('click', function () {
            if (page.retry) {
                page.retry();
            }
        });
        // The library list, not the article last open.
        Miravela.byId('goto-local').addEventListener('click', function () {
            call('gotoLocal', '', '');
        });
        Reader.hooks.onOpen = showDownloadState;
        var tabs = document.querySelectorAll('.tab[data-view]');
        for (var i = 0; i < tabs.length; i++) {
            tabs[i].addEventListener('click', function (event) { show(event.currentTarget.dataset.view); });
        }
        downloadData.listen(function () {
            showDownloadState();
            if (page.view === 'downloads') {
                MiravelaDownloads.renderList(Miravela.byId('download-list'), openArticle);
            }
            if (page.view === 'history') {
                renderHistory();
            }
        });
        show('channels');
        loadChannels();

        call('pageLoaded', 'index');
        call('pageLoaded', 'online');
    });

    global.MiravelaIndex = { page: page, openChannel: openChannel, openArticle: openArticle, show: show,
        loadChannels: loadChannels };
})(window);
