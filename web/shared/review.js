/* The review view: plays each due sentence (from the local library when the article is
   downloaded, else through the service) with a little of what comes before and after it, takes
   the learner's dictation, checks it and shows when the sentence comes back. */
(function (global) {
    'use strict';

    var el = Miravela.el;
    var Learning = global.MiravelaLearning;
    var call = function () {
        return Miravela.call.apply(null, ['WebApi'].concat(Array.prototype.slice.call(arguments)));
    };

    // Played before and after the sentence, so that its first and last words are not cut.
    var PADDING_MS = 400;
    // The player seeks to whole seconds; the sentence still ends on time through this timer.
    var STOP_MARGIN_MS = 250;

    var view = {
        container: null,
        active: false,
        items: [],
        position: 0,
        hintLevel: 0,
        checked: false,
        loaded: false,
        stopTimer: null,
        playStarted: 0,
        saved: null
    };

    function item() {
        return view.items[view.position] || null;
    }

    function isDownloaded(articleId) {
        var entry = global.MiravelaDownloads && MiravelaDownloads.store.articles[articleId];
        return !!(entry && entry.state === 'finished' && MiravelaReader.state.zipDir);
    }

    // Where the sentence's medium comes from: the local copy when there is one.
    function sourceOf(record) {
        if (isDownloaded(record.articleId)) {
            return { src: 'file:///' + MiravelaReader.state.zipDir + '/' + record.articleId + '.rar', type: 'local' };
        }
        return record.mediaSource ? { src: record.mediaSource, type: 'online' } : null;
    }

    function timeline(record) {
        return [Math.max(0, record.startMs - PADDING_MS), record.endMs + PADDING_MS];
    }

    function stopLater(record) {
        clearTimeout(view.stopTimer);
        var from = Math.floor(timeline(record)[0] / 1000) * 1000;
        view.stopTimer = setTimeout(function () {
            if (view.active) {
                call('pause');
            }
        }, timeline(record)[1] - from + STOP_MARGIN_MS);
    }

    function playSentence() {
        var record = item();
        if (!record || !view.loaded) {
            return;
        }
        view.playStarted = Date.now();
        setStatus('');
        call('setClickState', 'true');
        call('play', timeline(record)[0]);
        stopLater(record);
        Learning.record.heard(record);
        Learning.practice(record.articleId);
    }

    // While the review is shown it answers what the player reports to the page.
    var reviewMedia = {
        play: function () { playSentence(); },
        pause: function () { call('pause'); },
        highlight: function (index) {
            // A report from before the seek back to the start must not stop the replay.
            if (parseInt(index, 10) >= 1 && Date.now() - view.playStarted > 1200) {
                clearTimeout(view.stopTimer);
                call('pause');
            }
        },
        loadingStart: function () {
            if (!view.loaded) {
                setStatus('正在加载音频…');
            }
        },
        loadingEnd: function () {
            view.loaded = true;
            setStatus('');
            // Review is by ear: a video stays behind the page.
            call('lowerVideoFrame');
        },
        bufferingStart: function () {},
        bufferingEnd: function () {},
        setPlaying: function () {},
        playEnd: function () {},
        updatePlayState: function () {},
        next: function () {},
        pre: function () {},
        nextSentence: function () {},
        previousSentence: function () {},
        setFillwordState: function () {},
        translateControl: function () {},
        repeatControl: function () {},
        modeControl: function () {},
        desktopControl: function () {},
        showVideoFrame: function () { return ''; },
        hideVideoFrame: function () {}
    };
    var reviewArticle = {
        initIndex: function () {},
        initDictation: function () {},
        setPlayTimes: function () {},
        setHideDisplayTipIndex: function () {},
        paragraphFillwordSuccess: function () {}
    };

    function setStatus(text) {
        var status = Miravela.byId('review-status');
        if (status) {
            status.textContent = text;
        }
    }

    function load(record) {
        view.loaded = false;
        view.hintLevel = 0;
        view.checked = false;
        var source = sourceOf(record);
        if (!source) {
            setStatus('这句话的音频找不到了，请先在线打开这篇文章。');
            return;
        }
        call('setState', 'mode', 'read');
        call('setState', 'repeat', 'repeat');
        call('initPlay', source.src, source.type, timeline(record), '1');
        call('setLoadPositionState', 'false');
    }

    function today() {
        return Learning.record.progress(1).today || Learning.isoDay(new Date());
    }

    function render() {
        var container = Miravela.clear(view.container);
        container.appendChild(el('h1', { className: 'view-title' }, '复习'));
        var record = item();
        if (!record) {
            container.appendChild(el('p', { className: 'empty', id: 'review-empty' }, view.items.length ?
                '本次复习完成！' : '现在没有需要复习的句子。听写出错、用了较多提示或标记为“没听清”的句子会按时回到这里。'));
            return;
        }
        container.appendChild(el('div', { className: 'review-card', id: 'review-card',
            dataset: { articleId: record.articleId, index: String(record.index) } }, [
            el('div', { className: 'review-head' }, [
                el('span', { className: 'review-count', id: 'review-count' },
                    '第 ' + (view.position + 1) + ' / ' + view.items.length + ' 句'),
                el('span', { className: 'meta' }, '《' + (record.articleTitle || record.articleId) + '》 第 ' +
                    (record.index + 1) + ' 句'),
                el('span', { className: 'meta', id: 'review-status' }, '')
            ]),
            el('div', { className: 'review-controls' }, [
                el('button', { type: 'button', className: 'control', id: 'review-play', onclick: playSentence }, '播放'),
                el('button', { type: 'button', className: 'control', id: 'review-hint', onclick: hint }, '提示'),
                el('button', { type: 'button', className: 'control', id: 'review-unclear', onclick: unclear }, '没听清')
            ]),
            el('div', { className: 'review-hint', id: 'review-hint-text' }, ''),
            el('textarea', { id: 'review-input', className: 'review-input', rows: 2, placeholder: '听写你听到的句子，按回车检查',
                onkeydown: function (event) {
                    if (Miravela.keyName(event) === 'Enter' && !event.shiftKey) {
                        event.preventDefault();
                        if (view.checked) {
                            next();
                        } else {
                            check();
                        }
                    }
                } }),
            el('div', { className: 'review-actions' }, [
                el('button', { type: 'button', className: 'control active', id: 'review-check', onclick: check }, '检查'),
                el('button', { type: 'button', className: 'control', id: 'review-next', onclick: next }, '下一句')
            ]),
            el('div', { className: 'review-result', id: 'review-result' }),
            el('div', { className: 'review-due', id: 'review-due' }, '')
        ]));
        Miravela.byId('review-input').focus();
    }

    function hint() {
        var record = item();
        if (!record || view.checked) {
            return;
        }
        view.hintLevel = Math.min(5, view.hintLevel + 1);
        Miravela.byId('review-hint-text').textContent = Learning.hintText(record.text, view.hintLevel);
    }

    function showOutcome(record, outcome, after) {
        var result = Miravela.clear(Miravela.byId('review-result'));
        if (outcome) {
            outcome.words.forEach(function (word) {
                var shown = word.status === 'extra' ? word.typed : word.expected;
                result.appendChild(el('span', { className: 'check ' + word.status }, String(shown)));
                result.appendChild(document.createTextNode(' '));
            });
            result.appendChild(el('div', { className: 'verdict' },
                outcome.correct ? '完全正确！' : '正确率 ' + Math.round(outcome.score * 100) + '%'));
        }
        result.appendChild(el('div', { className: 'reveal es' }, record.text));
        Miravela.byId('review-due').textContent = Learning.dueText(after, today());
        view.checked = true;
    }

    function check() {
        var record = item();
        if (!record || view.checked) {
            return;
        }
        var answer = Miravela.byId('review-input').value;
        var outcome = MiravelaDictation.compare(record.text, answer);
        Learning.practice(record.articleId);
        var after = Learning.record.attempt(record, outcome.score, answer, view.hintLevel);
        showOutcome(record, outcome, after);
    }

    function unclear() {
        var record = item();
        if (!record || view.checked) {
            return;
        }
        Learning.record.markUnclear(record, true);
        var after = Learning.record.attempt(record, 0, '', view.hintLevel);
        showOutcome(record, null, after);
    }

    function next() {
        clearTimeout(view.stopTimer);
        call('pause');
        view.position += 1;
        render();
        if (item()) {
            load(item());
        } else {
            call('cancelPlay');
        }
    }

    function open() {
        if (!view.container) {
            return;
        }
        if (!view.active) {
            view.saved = { media: global.media, article: global.article };
            global.media = reviewMedia;
            global.article = reviewArticle;
            view.active = true;
        }
        call('getZipDir');
        view.items = Learning.record.due();
        view.position = 0;
        Learning.refreshDueCount();
        render();
        if (item()) {
            load(item());
        }
    }

    function close() {
        if (!view.active) {
            return;
        }
        clearTimeout(view.stopTimer);
        call('cancelPlay');
        Learning.flushPractice();
        global.media = view.saved.media;
        global.article = view.saved.article;
        view.active = false;
    }

    function mount(container) {
        view.container = container;
    }

    global.MiravelaReview = { mount: mount, open: open, close: close, view: view, playSentence: playSentence,
        check: check, next: next, hint: hint, unclear: unclear };
})(window);
