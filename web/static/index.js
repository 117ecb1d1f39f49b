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
        Miravela.byId('banner-text').textContent = (error && error.message) || '出现了问题，请重试。';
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

    function renderHistory() {
        var list = Miravela.clear(Miravela.byId('history-list'));
        var deleted = MiravelaDownloads.store.deleted;
        if (deleted.length === 0) {
            list.appendChild(el('p', { className: 'empty' }, '没有删除过的文章。'));
            return;
        }
        deleted.forEach(function (id) {
            var row = el('li', { className: 'article', dataset: { id: id } }, '文章 ' + id);
            list.appendChild(row);
            api.article(id).then(function (result) {
                list.replaceChild(articleRow(result.article, openArticle), row);
            }, function () {});
        });
    }

    Miravela.ready(function () {
        Reader.mount(Miravela.byId('view-reader'), [
            el('button', { type: 'button', id: 'download-button', className: 'control', onclick: download }, '下载'),
            el('button', { type: 'button', id: 'print-button', className: 'control', onclick: function () {
                var article = Reader.state.article;
                if (article) {
                    call('setPrintAble', true);
                    Miravela.toast('已准备好打印，请按 Ctrl+P');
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
        Miravela.byId('goto-local').addEventListener('click', function () {
            var article = Reader.state.article;
            call('gotoLocal', page.channel ? String(page.channel.uuid) : '', article ? String(article.uuid) : '');
        });
        var tabs = document.querySelectorAll('.tab[data-view]');
        for (var i = 0; i < tabs.length; i++) {
            tabs[i].addEventListener('click', function (event) { show(event.currentTarget.dataset.view); });
        }
        downloadData.listen(function () {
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
