/* The article reader shared by the start page and the local library: it holds the reader's state
   (readerstate.js), opens articles, builds the reader into the page and acts on the learner's
   presses (jump, mode, repeat, translation, desktop window, volume). The sentence list
   (sentencelist.js), the player bar (playerbar.js), the dictation panel (dictationpanel.js) and
   fill-in-the-word (fillwordgaps.js) each show their part; the objects the native side calls
   (media, article, setSet, setData, setZipDir) are in readerbridge.js. */
(function (global) {
    'use strict';

    var el = Miravela.el;
    var call = function () {
        return Miravela.call.apply(null, ['WebApi'].concat(Array.prototype.slice.call(arguments)));
    };
    var T = MiravelaText;
    var F = MiravelaFillword;
    var R = MiravelaReaderState;

    var MODES = R.MODES;
    var REPEATS = R.REPEATS;
    var TRANSLATIONS = R.TRANSLATIONS;

    var state = R.create();

    // Hooks the page fills in: the next or previous article, and where its media comes from.
    var hooks = {
        nextArticle: function () {},
        previousArticle: function () {},
        onOpen: function () {},
        // A dictation answer was checked (sentence index, the answer, the checker's outcome) or
        // the sentence was shown.
        dictationChecked: function () {},
        dictationRevealed: function () {}
    };

    // What the parts of the reader share: the state, the bridge and the reader's own actions.
    var reader = {
        state: state,
        hooks: hooks,
        call: call,
        jumpTo: jumpTo,
        togglePlay: togglePlay,
        setMode: setMode,
        setVolume: setVolume,
        markCurrent: markCurrent,
        renderControls: renderControls,
        renderSentences: renderSentences,
        pushToDesktop: pushToDesktop,
        setRepeat: setRepeat,
        setTranslation: setTranslation,
        setDesktop: setDesktop,
        showVolume: showVolume,
        showSpeed: showSpeed
    };
    var list = MiravelaSentenceList.create(reader);
    var bar = MiravelaPlayerBar.create(reader);
    reader.list = list;
    reader.bar = bar;
    var dictation = MiravelaDictationPanel.create(reader);
    var gaps = MiravelaFillwordGaps.create(reader);
    reader.dictation = dictation;
    reader.gaps = gaps;

    // ---- rendering ------------------------------------------------------------------------

    function renderSentences() {
        list.render();
        noteReached();
        if (state.mode === 'fillword' && state.fillword && !state.fillword.done) {
            gaps.show();
        }
    }

    // The history of study: the article, the mode, and the furthest sentence reached.
    function recordStudy() {
        var articleData = state.article;
        if (!articleData || articleData.uuid === undefined) {
            return;
        }
        call('recordStudy', JSON.stringify({
            uuid: String(articleData.uuid), title: String(articleData.title || ''),
            title_cn: String(articleData.title_cn || ''), mode: state.mode, reached: state.reached,
            total: state.sentences.length, local: state.sourceType === 'local', time: Date.now()
        }));
    }

    function noteReached() {
        if (state.article && state.current + 1 > state.reached && state.current < state.sentences.length) {
            state.reached = state.current + 1;
            recordStudy();
        }
    }

    function markCurrent() {
        noteReached();
        list.markCurrent();
    }

    function renderControls() {
        var body = document.body;
        MODES.forEach(function (mode) {
            body.classList.toggle('mode-' + mode, state.mode === mode);
        });
        TRANSLATIONS.forEach(function (value) {
            body.classList.toggle('translation-' + value, state.translation === value);
        });
        body.classList.toggle('loading', state.loading);
        bar.render();
        dictation.render();
    }

    // ---- actions ----------------------------------------------------------------------------

    function jumpTo(index) {
        if (index < 0 || index >= state.sentences.length) {
            return;
        }
        state.current = index;
        if (state.mode === 'dictation') {
            state.playTimes = { index: index, count: 0 };
            call('setDictationIndex', index);
        } else if (state.mode === 'fillword') {
            call('setFillwordIndex', index);
        } else {
            call('setPlayIndex', index);
        }
        call('setClickState', 'true');
        call('play', MiravelaPractice.replayStart(state.sentences[index].start));
        state.playing = true;
        pushToDesktop();
        markCurrent();
        renderControls();
    }

    function togglePlay() {
        if (state.playing) {
            media.pause();
        } else {
            media.play(0);
        }
    }

    function setMode(mode) {
        if (MODES.indexOf(mode) < 0) {
            return;
        }
        state.mode = mode;
        call('setLoadPositionState', 'false');
        call('setState', 'mode', mode);
        call('saveData', 'mode', mode);
        recordStudy();
        if (mode === 'dictation') {
            state.playTimes = { index: Math.max(0, state.current), count: 0 };
        }
        if (mode !== 'fillword') {
            state.fillword = null;
        }
        renderSentences();
        pushToDesktop();
        renderControls();
    }

    function setRepeat(repeat) {
        state.repeat = REPEATS.indexOf(repeat) >= 0 ? repeat : 'repeat';
        call('setState', 'repeat', state.repeat);
        call('saveData', 'repeatState', JSON.stringify(state.repeat));
        renderControls();
    }

    function setTranslation(value, report) {
        if (TRANSLATIONS.indexOf(value) < 0) {
            return;
        }
        state.translation = value;
        if (report) {
            call('setTranslationState', value);
        }
        renderControls();
    }

    function setDesktop(on) {
        state.desktop = on;
        call('setDesktopState', on ? 'desktopOn' : 'desktopOff');
        if (on) {
            pushToDesktop();
        }
        renderControls();
    }

    function pushToDesktop() {
        var sentence = state.sentences[state.current];
        if (!sentence) {
            return;
        }
        // In dictation the sentence is the answer: it shows once checked or revealed, as on the page.
        if (state.mode === 'dictation' && state.revealed !== state.current) {
            call('setParagaraph', 'dictation', T.encodeQuotes('第 ' + (state.current + 1) + ' 句'));
            call('setParagaraph', 'dictTrans', '');
            return;
        }
        call('setParagaraph', 'sentence', T.encodeQuotes(R.hidesGaps(state, state.current) ?
            F.masked(sentence.es, R.gapsFor(sentence)) : sentence.es));
        call('setParagaraph', 'trans', T.encodeQuotes(state.translation === 'off' ? '' : sentence.zh));
    }

    function showVolume(volume) {
        state.volume = Math.max(0, Math.min(100, parseInt(volume, 10) || 0));
        bar.showVolume();
    }

    function showSpeed(speed) {
        state.speed = Number(speed) > 0 ? Number(speed) : 1;
        bar.showSpeed();
    }

    function setVolume(volume) {
        var value = Math.max(0, Math.min(100, Math.round(Number(volume) || 0)));
        state.volume = value;
        state.volumeKnown = true;
        call('setVolume', value);
        bar.showVolume();
    }

    // ---- what the native side calls ------------------------------------------------------

    var calls = MiravelaReaderBridge.create(reader);
    var media = calls.media;
    reader.media = media;
    global.setSet = calls.setSet;
    global.setData = calls.setData;
    global.setZipDir = calls.setZipDir;

    // ---- wiring ----------------------------------------------------------------------------

    function bindControls() {
        bar.bind();
        dictation.bind();
        list.bind();
        var settings = Miravela.byId('settings-button');
        if (settings) {
            settings.addEventListener('click', function () { call('setSetDialog'); });
        }
        document.addEventListener('keydown', onKey);
    }

    // Space, Up and Down belong to the program-wide player keys; handling them here as well would
    // undo every press.
    function onKey(event) {
        var target = event.target;
        var typing = target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA') &&
            target.type !== 'range';
        var key = Miravela.keyName(event);
        if (event.shiftKey && key === 'ArrowLeft') {
            hooks.previousArticle();
        } else if (event.shiftKey && key === 'ArrowRight') {
            hooks.nextArticle();
        } else if (key === 'PageUp' || key === 'PageDown') {
            var pane = Miravela.byId('sentence-pane');
            if (pane) {
                pane.scrollTop += (key === 'PageUp' ? -0.9 : 0.9) * pane.clientHeight;
            }
        } else if (typing || event.ctrlKey || event.altKey || event.metaKey) {
            return;
        } else if (key === 'd' || key === 'D') {
            media.desktopControl();
        } else if (key === 'm' || key === 'M') {
            media.modeControl();
        } else if (key === 'r' || key === 'R') {
            media.repeatControl();
        } else if (target && target.type === 'range' && (key === 'ArrowLeft' || key === 'ArrowRight')) {
            // A focused slider (progress, volume) moves by its own arrows.
            return;
        } else if (key === 'ArrowLeft') {
            media.previousSentence();
        } else if (key === 'ArrowRight') {
            media.nextSentence();
        } else if (key === ' ') {
            // The program-wide key already plays or pauses; a focused button must not act as well.
        } else {
            return;
        }
        event.preventDefault();
    }

    // Shows an article with its sentences and hands its media to the player.
    // source: the address to play; type: "online" or "local".
    function open(articleData, sentences, source, type) {
        state.article = articleData;
        state.sentences = sentences;
        state.source = source;
        state.current = 0;
        state.percent = 0;
        state.playing = false;
        state.playTimes = { index: 0, count: 0 };
        state.fillword = null;
        // Nothing typed or checked for the previous article stays.
        dictation.clear();
        state.solvedGaps = {};
        state.finished = false;
        state.reached = 0;
        state.sourceType = type;
        var video = R.isVideo(articleData);
        var area = Miravela.byId('video-area');
        if (area) {
            area.hidden = !video;
        }
        document.body.classList.toggle('video', video);
        showHead(articleData);
        renderSentences();
        bar.renderProgress();
        renderControls();
        call('setHtmlPage', R.printableHtml(articleData, sentences), String(articleData.title || ''));
        if (source) {
            state.loading = true;
            renderControls();
            call('initPlay', source, type, R.startTimes(state), video ? '4' : '1');
            call('setState', 'mode', state.mode);
            call('setState', 'repeat', state.repeat);
            call('setLoadPositionState', 'false');
        }
        hooks.onOpen(articleData);
    }

    // Builds the reader into container: head, video area, dictation panel, sentences, player bar.
    function mount(container, actions) {
        Miravela.clear(container);
        container.appendChild(el('div', { className: 'reader-head' }, [
            el('button', { id: 'reader-back', type: 'button', className: 'back' }, '‹ 返回'),
            el('img', { id: 'reader-picture', className: 'picture', alt: '' }),
            el('div', { className: 'titles' }, [el('h2', { id: 'reader-title' }), el('div', { id: 'reader-subtitle' })]),
            el('div', { className: 'actions' }, actions || [])
        ]));
        container.appendChild(el('div', { id: 'video-area', className: 'video-area', hidden: true }));
        var body = el('div', { className: 'reader-body' });
        container.appendChild(body);
        body.appendChild(dictation.build());
        body.appendChild(el('div', { id: 'sentence-pane', className: 'sentence-pane' },
            el('ol', { id: 'sentences', className: 'sentences' })));
        container.appendChild(bar.build());
        bindControls();
        MiravelaPractice.mount(container);
        renderControls();
    }

    function showHead(articleData) {
        bar.setText('reader-title', String(articleData.title || ''));
        bar.setText('reader-subtitle', String(articleData.title_cn || articleData.summary || ''));
        var picture = Miravela.byId('reader-picture');
        if (picture) {
            var source = articleData.image_url || articleData.thumbnail_url || articleData.image_url_thumbnail || '';
            picture.hidden = !source;
            if (source) {
                picture.src = source;
            }
        }
    }

    global.media = media;
    global.article = calls.article;
    global.MiravelaReader = {
        state: state,
        hooks: hooks,
        open: open,
        mount: mount,
        showHead: showHead,
        jumpTo: jumpTo,
        setMode: setMode,
        setRepeat: setRepeat,
        setVolume: setVolume,
        checkDictation: dictation.check,
        nextDictationSentence: dictation.next,
        checkFillword: gaps.check,
        gapsFor: R.gapsFor,
        durationSeconds: function () { return R.durationSeconds(state); },
        isVideo: R.isVideo
    };
})(window);
