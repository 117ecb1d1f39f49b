/* The article reader shared by the start page and the local library: sentence list, player bar,
   reading, dictation and fill-in-the-word, and the page objects the native side calls
   (media, article, setSet, setData, setZipDir). */
(function (global) {
    'use strict';

    var el = Miravela.el;
    var call = function () {
        return Miravela.call.apply(null, ['WebApi'].concat(Array.prototype.slice.call(arguments)));
    };
    var T = MiravelaText;
    var F = global.MiravelaFillword;

    var MODES = ['read', 'dictation', 'fillword'];
    var MODE_LABELS = { read: '阅读', dictation: '听写', fillword: '填空' };
    var REPEATS = ['repeat', 'repeated', 'repeatSen'];
    var REPEAT_LABELS = { repeat: '顺序播放', repeated: '单篇循环', repeatSen: '单句循环' };
    var TRANSLATIONS = ['on', 'tap', 'off'];
    var TRANSLATION_LABELS = { on: '译文：显示', tap: '译文：点击显示', off: '译文：关闭' };
    var LEVELS = ['primary', 'middle', 'senior'];

    var state = {
        article: null,
        sentences: [],
        current: 0,
        mode: 'read',
        repeat: 'repeat',
        translation: 'on',
        explainState: 'close',
        explainTipState: 'highlight',
        playing: false,
        loading: false,
        percent: 0,
        volume: 80,
        speed: 1,
        // False until the stored volume arrives or the learner sets one: a media event that
        // reaches a freshly loaded page must not store the default over the learner's volume.
        volumeKnown: false,
        desktop: false,
        playTimes: { index: 0, count: 0 },
        // The dictation sentence the learner checked or revealed; -1 for none.
        revealed: -1,
        fillword: null,
        solvedGaps: {},
        finished: false,
        reached: 0,
        source: '',
        zipDir: '',
        preferences: null,
        userInfo: '',
        downloadState: ''
    };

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

    function isVideo(articleData) {
        var kind = String(articleData.media_kind || articleData.media_type || '').toLowerCase();
        return kind === 'video' || kind === '4' || kind === 'mp4';
    }

    function startTimes() {
        return state.sentences.map(function (s) { return s.start; });
    }

    function durationSeconds() {
        var article = state.article || {};
        var duration = Number(article.duration_ms) / 1000 || Number(article.duration);
        if (duration > 0) {
            return duration;
        }
        var last = state.sentences[state.sentences.length - 1];
        return last ? (last.end || last.start + 4000) / 1000 : 0;
    }

    // ---- rendering ------------------------------------------------------------------------

    function explanationFor(word) {
        if (state.explainState === 'close' || !word || !word.level) {
            return null;
        }
        var wanted = LEVELS.indexOf(state.explainState);
        var level = LEVELS.indexOf(word.level);
        return level >= 0 && level >= wanted ? word : null;
    }

    // The sentence text as nodes, with explained words marked or glossed.
    function sentenceNodes(sentence) {
        var explained = {};
        (sentence.words || []).forEach(function (word) {
            var shown = explanationFor(word);
            if (shown && shown.word) {
                explained[String(shown.word).toLowerCase()] = shown;
            }
        });
        if (Object.keys(explained).length === 0) {
            return [sentence.es];
        }
        return sentence.es.split(/(\s+)/).map(function (token) {
            var bare = token.replace(/^[¿¡"«(]+|[.,;:!?"»)]+$/g, '').toLowerCase();
            var word = explained[bare];
            if (!word) {
                return token;
            }
            if (state.explainTipState === 'explain') {
                return el('span', { className: 'word explained' }, [token,
                    el('span', { className: 'gloss' }, String(word.explain || ''))]);
            }
            return el('span', { className: 'word highlighted', title: String(word.explain || '') }, token);
        });
    }

    // A long article shows at once: the first sentences (and the current one) are in the list when
    // the call returns, the rest follow in pieces, each small enough that position reports and
    // clicks between them are not held up.
    var FIRST_ITEMS = 120;
    var PIECE_ITEMS = 250;
    // Raised by every new rendering, so pieces still due from an older one are dropped.
    var renderGeneration = 0;

    function renderSentences() {
        var list = Miravela.byId('sentences');
        if (!list) {
            return;
        }
        Miravela.clear(list);
        markedItem = null;
        var generation = ++renderGeneration;
        var first = Math.min(state.sentences.length, Math.max(FIRST_ITEMS, state.current + FIRST_ITEMS));
        appendSentences(list, 0, first);
        if (first === state.sentences.length) {
            appendFinished(list);
        }
        markCurrent();
        if (state.mode === 'fillword' && state.fillword && !state.fillword.done) {
            showFillword();
        }
        appendRemainingSentences(list, first, generation);
    }

    function appendRemainingSentences(list, from, generation) {
        if (from >= state.sentences.length) {
            return;
        }
        setTimeout(function () {
            if (generation !== renderGeneration) {
                return;
            }
            var to = Math.min(state.sentences.length, from + PIECE_ITEMS);
            appendSentences(list, from, to);
            if (to === state.sentences.length) {
                appendFinished(list);
            }
            if (state.current >= from && state.current < to) {
                markCurrent();
            }
            appendRemainingSentences(list, to, generation);
        }, 0);
    }

    // Built aside and added at once: one layout for the whole piece, however long.
    function appendSentences(list, from, to) {
        var items = document.createDocumentFragment();
        for (var index = from; index < to; index++) {
            var sentence = state.sentences[index];
            var item = el('li', { className: 'sentence', dataset: { index: String(index) } }, [
                el('span', { className: 'number' }, String(index + 1)),
                el('div', { className: 'texts' }, [el('div', { className: 'es article-text' }, hidesGaps(index) ?
                    F.masked(sentence.es, gapsFor(sentence)) : sentenceNodes(sentence)),
                el('div', { className: 'zh' }, sentence.zh)])
            ]);
            item.tabIndex = -1;
            items.appendChild(item);
        }
        list.appendChild(items);
    }

    function appendFinished(list) {
        if (state.finished && !Miravela.byId('article-finished')) {
            list.appendChild(el('li', { id: 'article-finished', className: 'finished', role: 'status' }, '本篇完成'));
        }
    }

    // One listener for the whole list, however many sentences it holds.
    function onSentenceClick(event) {
        var list = event.currentTarget;
        var item = sentenceItemOf(event.target, list);
        if (!item || event.target.tagName === 'INPUT') {
            return;
        }
        if (state.translation === 'tap') {
            item.classList.toggle('revealed');
        }
        jumpTo(parseInt(item.dataset.index, 10));
    }

    function sentenceItemOf(node, list) {
        while (node && node !== list) {
            if (node.parentNode === list) {
                return node.classList.contains('sentence') ? node : null;
            }
            node = node.parentNode;
        }
        return null;
    }

    // In fill-in-the-word a sentence keeps its gap words hidden until its gap is solved.
    function hidesGaps(index) {
        return Boolean(F) && state.mode === 'fillword' && !state.solvedGaps[index];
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

    // The one item that carries "current": a move touches the old and the new item only, so a
    // position report costs the same in a long article as in a short one.
    var markedItem = null;

    function markCurrent() {
        if (state.article && state.current + 1 > state.reached && state.current < state.sentences.length) {
            state.reached = state.current + 1;
            recordStudy();
        }
        var list = Miravela.byId('sentences');
        var current = list ? list.children[state.current] || null : null;
        if (markedItem !== current) {
            // One stop in the tab order for the whole list: the current sentence.
            if (markedItem) {
                markedItem.classList.remove('current');
                markedItem.tabIndex = -1;
            }
            if (current) {
                current.classList.add('current');
                current.tabIndex = 0;
            }
            markedItem = current;
        }
        if (current && state.mode === 'read') {
            keepCurrentInViewSoon();
        }
    }

    // Keeping the current sentence in view reads the layout, which a long list makes slow: it is
    // done after the report that moved the highlight has returned, once for however many moves
    // came in between.
    var scrollPending = false;

    function keepCurrentInViewSoon() {
        if (scrollPending) {
            return;
        }
        scrollPending = true;
        setTimeout(function () {
            scrollPending = false;
            var pane = Miravela.byId('sentence-pane');
            if (markedItem && pane && state.mode === 'read') {
                pane.scrollTop = Math.max(0, markedItem.offsetTop - pane.clientHeight / 3);
            }
        }, 0);
    }

    function renderControls() {
        var body = document.body;
        MODES.forEach(function (mode) {
            body.classList.toggle('mode-' + mode, state.mode === mode);
            var button = Miravela.byId('mode-' + mode);
            if (button) {
                button.classList.toggle('active', state.mode === mode);
                button.setAttribute('aria-pressed', String(state.mode === mode));
            }
        });
        TRANSLATIONS.forEach(function (value) {
            body.classList.toggle('translation-' + value, state.translation === value);
        });
        setText('repeat-button', REPEAT_LABELS[state.repeat] || REPEAT_LABELS.repeat);
        setText('translation-button', TRANSLATION_LABELS[state.translation] || TRANSLATION_LABELS.on);
        setText('play-button', state.playing ? '❙❙' : '▶');
        var play = Miravela.byId('play-button');
        if (play) {
            play.setAttribute('aria-label', state.playing ? '暂停' : '播放');
        }
        var desktop = Miravela.byId('desktop-button');
        if (desktop) {
            desktop.classList.toggle('active', state.desktop);
        }
        body.classList.toggle('loading', state.loading);
        renderDictation();
    }

    function renderProgress() {
        var bar = Miravela.byId('progress');
        if (bar && !bar.dragging) {
            bar.value = String(state.percent);
            paintTrack(bar);
        }
        var total = durationSeconds();
        setText('elapsed', T.formatTime(total * state.percent / 100));
        setText('total', T.formatTime(total));
    }

    // The played part of the track, drawn by the slider's first background.
    function paintTrack(slider) {
        var filled = Math.min(100, 100 * Number(slider.value) / (Number(slider.max) || 100));
        slider.style.backgroundSize = filled + '% 4px, 100% 4px';
    }

    function setText(id, text) {
        var element = Miravela.byId(id);
        if (element) {
            element.textContent = text;
        }
    }

    // ---- dictation and fill-in-the-word -------------------------------------------------------

    function renderDictation() {
        var panel = Miravela.byId('dictation');
        if (!panel) {
            return;
        }
        panel.hidden = state.mode !== 'dictation';
        setText('dictation-number', '第 ' + (Math.max(0, state.current) + 1) + ' / ' + state.sentences.length + ' 句');
        // Once a sentence has played its last time the native count starts over; the learner sees
        // how often it played.
        var finished = state.playTimes.finished;
        setText('dictation-times', finished ? '已播放 ' + finished + ' 遍 · 本句完成' : '已播放 ' + state.playTimes.count + ' 遍');
        MiravelaPractice.update(state);
    }

    // Marks the answer word by word and scores it, less the hints taken (practice.js).
    function checkDictation() {
        var outcome = MiravelaPractice.check();
        if (outcome) {
            var index = Math.max(0, state.current);
            state.revealed = index;
            pushToDesktop();
            var input = Miravela.byId('dictation-input');
            hooks.dictationChecked(index, input ? input.value : '',
                { score: outcome.percent / 100, hintLevel: outcome.hintLevel });
        }
        return outcome;
    }

    function revealDictation() {
        var sentence = state.sentences[Math.max(0, state.current)];
        var result = Miravela.byId('dictation-result');
        if (sentence && result) {
            Miravela.clear(result);
            result.appendChild(el('div', { className: 'reveal' }, [el('div', { className: 'es' }, sentence.es),
                el('div', { className: 'zh' }, sentence.zh)]));
            state.revealed = Math.max(0, state.current);
            pushToDesktop();
            hooks.dictationRevealed(Math.max(0, state.current));
        }
    }

    function nextDictationSentence(step) {
        var index = Math.max(0, state.current) + step;
        if (index < 0 || index >= state.sentences.length) {
            return;
        }
        state.playTimes = { index: index, count: 0 };
        state.current = index;
        clearDictation();
        pushToDesktop();
        call('setDictationIndex', index);
        call('setClickState', 'false');
        call('play', 0);
        state.playing = true;
        markCurrent();
        renderControls();
    }

    function clearDictation() {
        var input = Miravela.byId('dictation-input');
        if (input) {
            input.value = '';
        }
        Miravela.clear(Miravela.byId('dictation-result') || el('div'));
        state.revealed = -1;
    }

    // The words to leave out: those the article marks, else the longest ones, one per five
    // words, at least one.
    function gapsFor(sentence) {
        var words = MiravelaDictation.words(sentence.es);
        var marked = (sentence.fillwords || []).filter(function (word) { return words.indexOf(word) >= 0; });
        if (marked.length > 0) {
            return marked;
        }
        var count = Math.max(1, Math.floor(words.length / 5));
        return words.map(function (word, position) {
            return { word: word, position: position };
        }).sort(function (a, b) {
            return b.word.length - a.word.length || a.position - b.position;
        }).slice(0, count).map(function (gap) { return gap.word; });
    }

    function showFillword() {
        var sentence = state.sentences[state.current];
        var item = document.querySelector('#sentences .sentence[data-index="' + state.current + '"] .es');
        if (!sentence || !item) {
            return;
        }
        var gaps = gapsFor(sentence);
        var remaining = gaps.slice();
        var inputs = [];
        var kept = state.fillword && state.fillword.index === state.current ? state.fillword :
            { values: [], hints: 0 };
        Miravela.clear(item);
        sentence.es.split(/(\s+)/).forEach(function (token) {
            var bare = token.replace(/^[¿¡"«(]+|[.,;:!?"»)]+$/g, '');
            var gapIndex = remaining.indexOf(bare);
            if (bare.length === 0 || gapIndex < 0) {
                item.appendChild(document.createTextNode(token));
                return;
            }
            remaining.splice(gapIndex, 1);
            var input = el('input', { className: 'gap', type: 'text', size: Math.max(3, bare.length),
                autocomplete: 'off', ariaLabel: '填空' });
            input.dataset.answer = bare;
            input.value = kept.values[inputs.length] || '';
            input.addEventListener('input', function () {
                keepTyped(inputs);
                checkFillword(inputs);
            });
            input.addEventListener('keydown', function (event) {
                if (event.key === 'Enter' || event.keyCode === 13) {
                    event.preventDefault();
                    checkFillword(inputs, true);
                }
            });
            inputs.push(input);
            item.appendChild(document.createTextNode(token.slice(0, token.indexOf(bare))));
            item.appendChild(input);
            item.appendChild(document.createTextNode(token.slice(token.indexOf(bare) + bare.length)));
        });
        state.fillword = { index: state.current, inputs: inputs, values: kept.values, hints: kept.hints };
        var hintButton = el('button', { type: 'button', className: 'link gap-hint', onclick: function () {
            giveHint(inputs, hintButton);
        } }, F.hintLabel(kept.hints));
        item.appendChild(document.createTextNode(' '));
        item.appendChild(hintButton);
        showHints(inputs);
        call('setParagaraph', 'fillword', T.encodeQuotes(F.masked(sentence.es, gaps)));
        var open = inputs.filter(function (input) { return input.value === ''; })[0] || inputs[0];
        if (open) {
            open.focus();
        }
    }

    function keepTyped(inputs) {
        if (state.fillword) {
            state.fillword.values = inputs.map(function (input) { return input.value; });
        }
    }

    // First the first letter of every open gap, then the words themselves.
    function giveHint(inputs, button) {
        if (!state.fillword) {
            return;
        }
        state.fillword.hints += 1;
        if (state.fillword.hints >= 2) {
            inputs.forEach(function (input) { input.value = input.dataset.answer; });
            keepTyped(inputs);
            checkFillword(inputs, true);
            return;
        }
        button.textContent = F.hintLabel(state.fillword.hints);
        showHints(inputs);
    }

    function showHints(inputs) {
        var level = state.fillword ? state.fillword.hints : 0;
        inputs.forEach(function (input) {
            input.placeholder = F.hint(input.dataset.answer, level);
        });
    }

    // strict (Enter, a revealed answer): a wrong word is marked as wrong, not only left unmarked.
    function checkFillword(inputs, strict) {
        var solved = inputs.map(function (input) {
            var verdict = MiravelaDictation.compare(input.dataset.answer, input.value);
            input.classList.toggle('right', verdict.correct);
            input.classList.toggle('nearly', !verdict.correct && verdict.score >= 0.5);
            input.classList.toggle('wrong', Boolean(strict) && !verdict.correct);
            return verdict.correct;
        }).every(Boolean);
        if (solved && state.fillword && !state.fillword.done) {
            finishGap();
        }
        return solved;
    }

    // The solved gap shows its success a moment before the media moves on; the last one
    // finishes the article first.
    function finishGap() {
        var index = state.fillword.index;
        var last = index >= state.sentences.length - 1;
        state.fillword.done = true;
        state.solvedGaps[index] = true;
        var item = document.querySelector('#sentences .sentence[data-index="' + index + '"]');
        if (item) {
            item.classList.add('solved');
        }
        if (last) {
            state.finished = true;
            var list = Miravela.byId('sentences');
            if (list && !Miravela.byId('article-finished')) {
                list.appendChild(el('li', { id: 'article-finished', className: 'finished', role: 'status' }, '本篇完成'));
            }
            Miravela.toast('本篇完成');
        }
        setTimeout(function () {
            if (!state.fillword || state.fillword.index !== index) {
                return;
            }
            state.fillword = null;
            renderSentences();
            pushToDesktop();
            call('fillwordSuccessAction');
        }, last ? 1500 : 700);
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
        call('setParagaraph', 'sentence', T.encodeQuotes(hidesGaps(state.current) ?
            F.masked(sentence.es, gapsFor(sentence)) : sentence.es));
        call('setParagaraph', 'trans', T.encodeQuotes(state.translation === 'off' ? '' : sentence.zh));
    }

    function showVolume(volume) {
        state.volume = Math.max(0, Math.min(100, parseInt(volume, 10) || 0));
        var slider = Miravela.byId('volume');
        if (slider) {
            slider.value = String(state.volume);
        }
    }

    function showSpeed(speed) {
        state.speed = Number(speed) > 0 ? Number(speed) : 1;
        var button = Miravela.byId('speed-button');
        if (button) {
            button.textContent = state.speed.toFixed(2) + '×';
            button.classList.toggle('active', state.speed !== 1);
        }
    }

    function setVolume(volume) {
        var value = Math.max(0, Math.min(100, Math.round(Number(volume) || 0)));
        state.volume = value;
        state.volumeKnown = true;
        call('setVolume', value);
        var slider = Miravela.byId('volume');
        if (slider) {
            slider.value = String(value);
        }
    }

    // ---- what the native side calls ------------------------------------------------------

    var media = {
        play: function (position) {
            call('setClickState', 'false');
            call('play', Number(position) || 0);
            state.playing = true;
            renderControls();
        },
        pause: function () {
            call('pause');
            state.playing = false;
            renderControls();
        },
        next: function () { hooks.nextArticle(); },
        pre: function () { hooks.previousArticle(); },
        nextSentence: function () { jumpTo(Math.min(state.sentences.length - 1, state.current + 1)); },
        previousSentence: function () { jumpTo(Math.max(0, state.current - 1)); },
        highlight: function (index) {
            var value = parseInt(index, 10);
            state.current = isNaN(value) ? 0 : value;
            markCurrent();
            pushToDesktop();
        },
        // The player keys changed volume or speed: the player bar follows.
        showVolume: showVolume,
        showSpeed: showSpeed,
        setPlaying: function (percent) {
            state.percent = Math.max(0, Math.min(100, parseInt(percent, 10) || 0));
            renderProgress();
        },
        setFillwordState: function () {
            MiravelaPractice.sentenceEnded();
            state.playing = false;
            showFillword();
            renderControls();
        },
        loadingStart: function () { state.loading = true; renderControls(); },
        loadingEnd: function () {
            state.loading = false;
            if (state.volumeKnown) {
                setVolume(state.volume);
            }
            renderControls();
        },
        bufferingStart: function () { state.loading = true; renderControls(); },
        bufferingEnd: function () { state.loading = false; renderControls(); },
        playEnd: function () {
            state.playing = false;
            state.percent = 100;
            renderProgress();
            renderControls();
            if (state.repeat === 'repeated') {
                media.play(0);
            } else if (state.repeat === 'repeat') {
                hooks.nextArticle();
            }
        },
        updatePlayState: function () { renderControls(); },
        translateControl: function () {
            setTranslation(TRANSLATIONS[(TRANSLATIONS.indexOf(state.translation) + 1) % TRANSLATIONS.length], true);
        },
        repeatControl: function () {
            setRepeat(REPEATS[(REPEATS.indexOf(state.repeat) + 1) % REPEATS.length]);
        },
        modeControl: function () {
            setMode(MODES[(MODES.indexOf(state.mode) + 1) % MODES.length]);
        },
        desktopControl: function () { setDesktop(!state.desktop); },
        // The rectangle reserved for the video, in the view's coordinates: "left,top,width,height".
        showVideoFrame: function () {
            var area = Miravela.byId('video-area');
            if (!area || area.hidden) {
                return '';
            }
            var box = area.getBoundingClientRect();
            return [Math.round(box.left), Math.round(box.top), Math.round(box.width), Math.round(box.height)].join(',');
        },
        hideVideoFrame: function () {
            var area = Miravela.byId('video-area');
            if (area) {
                area.hidden = true;
            }
        }
    };

    var article = {
        initIndex: function (index) {
            state.current = parseInt(index, 10) || 0;
            markCurrent();
            pushToDesktop();
        },
        initDictation: function (index) {
            var value = parseInt(index, 10) || 0;
            state.playTimes = { index: value, count: 0 };
            state.current = value;
            markCurrent();
            renderDictation();
        },
        setPlayTimes: function (index, count) {
            MiravelaPractice.sentenceEnded();
            var previous = state.playTimes;
            state.playTimes = { index: parseInt(index, 10) || 0, count: parseInt(count, 10) || 0 };
            if (state.playTimes.count === 0 && previous.index === state.playTimes.index && previous.count > 0) {
                state.playTimes.finished = previous.count + 1;
            }
            state.current = state.playTimes.index;
            markCurrent();
            if (state.playTimes.count === 0) {
                state.playing = false;
            }
            renderControls();
        },
        setHideDisplayTipIndex: function (index) {
            var item = document.querySelector('#sentences .sentence[data-index="' + parseInt(index, 10) + '"]');
            if (item) {
                item.classList.toggle('revealed');
            }
        },
        paragraphFillwordSuccess: function () {
            if (state.fillword) {
                state.fillword.inputs.forEach(function (input) { input.value = input.dataset.answer; });
                checkFillword(state.fillword.inputs);
            }
        }
    };

    global.setSet = function (fontSize, theme, translationState, explainState, explainTipState, fontFamily, textAlign) {
        state.preferences = {
            fontSize: fontSize, theme: theme, translationState: translationState, explainState: explainState,
            explainTipState: explainTipState, fontFamily: fontFamily, textAlign: textAlign
        };
        var body = document.body;
        body.className = body.className.split(/\s+/).filter(function (name) {
            return name && !/^(font|theme|align)-/.test(name);
        }).join(' ');
        body.classList.add('font-' + fontSize, 'theme-' + theme, 'align-' + textAlign);
        body.style.setProperty('--article-font', '"' + String(fontFamily || 'Helvetica Neue').replace(/"/g, '') + '"');
        state.explainState = explainState;
        state.explainTipState = explainTipState;
        setTranslation(translationState, false);
        renderSentences();
    };

    global.setData = function (key, value) {
        if (key === 'volume') {
            state.volume = Math.max(0, Math.min(100, parseInt(value, 10) || 0));
            state.volumeKnown = true;
            var slider = Miravela.byId('volume');
            if (slider) {
                slider.value = String(state.volume);
            }
        } else if (key === 'repeatState') {
            if (REPEATS.indexOf(value) >= 0) {
                state.repeat = value;
                call('setState', 'repeat', value);
            }
            renderControls();
        } else if (key === 'mode') {
            if (value !== state.mode) {
                setMode(value);
            }
        } else if (key === 'userInfo') {
            state.userInfo = value;
        } else if (key === 'downloadState') {
            state.downloadState = value;
        }
    };

    global.setZipDir = function (dir) {
        state.zipDir = dir;
    };

    // ---- wiring ----------------------------------------------------------------------------

    function bindControls() {
        var on = function (id, type, handler) {
            var element = Miravela.byId(id);
            if (element) {
                element.addEventListener(type, handler);
            }
        };
        on('play-button', 'click', togglePlay);
        on('previous-button', 'click', media.previousSentence);
        on('next-button', 'click', media.nextSentence);
        MODES.forEach(function (mode) {
            on('mode-' + mode, 'click', function () { setMode(mode); });
        });
        on('repeat-button', 'click', media.repeatControl);
        on('translation-button', 'click', media.translateControl);
        on('desktop-button', 'click', media.desktopControl);
        on('fullscreen-button', 'click', function () { call('setVideoFullscreen', 'on'); });
        on('settings-button', 'click', function () { call('setSetDialog'); });
        on('volume', 'input', function (event) { setVolume(event.target.value); });
        on('speed-button', 'click', function () { call('resetSpeed'); });
        on('progress', 'mousedown', function (event) { event.target.dragging = true; });
        on('progress', 'input', function (event) { paintTrack(event.target); });
        on('progress', 'change', function (event) {
            event.target.dragging = false;
            var value = Math.max(0, Math.min(99, parseInt(event.target.value, 10) || 0));
            call('loadPosition', value);
            state.playing = true;
            renderControls();
        });
        on('dictation-check', 'click', checkDictation);
        on('dictation-reveal', 'click', revealDictation);
        on('dictation-next', 'click', function () { nextDictationSentence(1); });
        on('dictation-previous', 'click', function () { nextDictationSentence(-1); });
        on('dictation-replay', 'click', function () { jumpTo(Math.max(0, state.current)); });
        on('dictation-input', 'keydown', function (event) {
            if (event.key === 'Enter' || event.keyCode === 13) {
                event.preventDefault();
                checkDictation();
            }
        });
        on('sentences', 'click', onSentenceClick);
        on('sentences', 'keydown', onSentenceKey);
        document.addEventListener('keydown', onKey);
        bindOptionsMenu();
    }

    // In the sentence list Up and Down move the focus and Enter plays the focused sentence, as a
    // click does.
    function onSentenceKey(event) {
        var item = event.target;
        var key = event.key;
        if (!item.classList || !item.classList.contains('sentence') || event.ctrlKey || event.altKey ||
            event.metaKey) {
            return;
        }
        if (key === 'Enter' || event.keyCode === 13) {
            item.click();
        } else if (/^(Arrow)?(Up|Down)$/.test(key) || event.keyCode === 38 || event.keyCode === 40) {
            var up = /Up$/.test(key) || event.keyCode === 38;
            var next = up ? item.previousElementSibling : item.nextElementSibling;
            if (next) {
                next.focus();
            }
        } else {
            return;
        }
        event.preventDefault();
    }

    // In narrow windows the secondary options fold into "更多"; the menu opens by pointer or
    // keyboard and closes on Escape or when a click or the focus goes elsewhere.
    function bindOptionsMenu() {
        var bar = document.querySelector('.player');
        var more = Miravela.byId('more-button');
        var options = Miravela.byId('player-options');
        if (!bar || !more || !options) {
            return;
        }
        var setOpen = function (open) {
            bar.classList.toggle('options-open', open);
            more.setAttribute('aria-expanded', String(open));
        };
        more.addEventListener('click', function () {
            var open = !bar.classList.contains('options-open');
            setOpen(open);
            var first = options.querySelector('button');
            if (open && first) {
                first.focus();
            }
        });
        options.addEventListener('keydown', function (event) {
            if (event.key === 'Escape' || event.keyCode === 27) {
                setOpen(false);
                more.focus();
            }
        });
        // Tabbing out of the open menu closes it too.
        options.addEventListener('focusout', function () {
            setTimeout(function () {
                var focused = document.activeElement;
                if (focused && focused !== document.body && focused !== more && !options.contains(focused)) {
                    setOpen(false);
                }
            }, 0);
        });
        document.addEventListener('mousedown', function (event) {
            if (event.target !== more && !options.contains(event.target)) {
                setOpen(false);
            }
        });
    }

    // Space, Up and Down belong to the program-wide player keys; handling them here as well would
    // undo every press.
    function onKey(event) {
        var target = event.target;
        var typing = target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA') &&
            target.type !== 'range';
        var key = event.key;
        if (event.shiftKey && (key === 'ArrowLeft' || key === 'Left')) {
            hooks.previousArticle();
        } else if (event.shiftKey && (key === 'ArrowRight' || key === 'Right')) {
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
        } else if (target && target.type === 'range' && /^(Arrow)?(Left|Right)$/.test(key)) {
            // A focused slider (progress, volume) moves by its own arrows.
            return;
        } else if (key === 'ArrowLeft' || key === 'Left') {
            media.previousSentence();
        } else if (key === 'ArrowRight' || key === 'Right') {
            media.nextSentence();
        } else if (key === ' ' || key === 'Spacebar' || event.keyCode === 32) {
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
        clearDictation();
        state.solvedGaps = {};
        state.finished = false;
        state.reached = 0;
        state.sourceType = type;
        var video = isVideo(articleData);
        var area = Miravela.byId('video-area');
        if (area) {
            area.hidden = !video;
        }
        document.body.classList.toggle('video', video);
        showHead(articleData);
        renderSentences();
        renderProgress();
        renderControls();
        call('setHtmlPage', printableHtml(articleData, sentences), String(articleData.title || ''));
        if (source) {
            state.loading = true;
            renderControls();
            call('initPlay', source, type, startTimes(), video ? '4' : '1');
            call('setState', 'mode', state.mode);
            call('setState', 'repeat', state.repeat);
            call('setLoadPositionState', 'false');
        }
        hooks.onOpen(articleData);
    }

    function printableHtml(articleData, sentences) {
        var rows = sentences.map(function (s, i) {
            return '<p><b>' + (i + 1) + '.</b> ' + T.escapeHtml(s.es) + '<br><span style="color:#555">' +
                T.escapeHtml(s.zh) + '</span></p>';
        }).join('');
        return '<html><body><h2>' + T.escapeHtml(articleData.title || '') + '</h2>' +
            (articleData.title_cn ? '<h3>' + T.escapeHtml(articleData.title_cn) + '</h3>' : '') + rows +
            '</body></html>';
    }

    // Builds the reader into container: head, video area, dictation panel, sentences, player bar.
    function mount(container, actions) {
        var button = function (id, text, label) {
            return el('button', { id: id, type: 'button', className: 'control', title: label || text,
                ariaLabel: label || text }, text);
        };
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
        body.appendChild(el('div', { id: 'dictation', className: 'dictation', hidden: true }, [
            el('div', { className: 'dictation-status' }, [el('span', { id: 'dictation-number' }),
                el('span', { id: 'dictation-times' })]),
            el('textarea', { id: 'dictation-input', rows: 2, placeholder: '听写：输入你听到的句子，按回车检查',
                spellcheck: false }),
            el('div', { className: 'dictation-actions' }, [button('dictation-previous', '上一句'),
                button('dictation-replay', '重听'), button('dictation-check', '检查'),
                button('dictation-reveal', '显示原句'), button('dictation-next', '下一句')]),
            el('div', { id: 'dictation-result', className: 'dictation-result', ariaLive: 'polite' })
        ]));
        body.appendChild(el('div', { id: 'sentence-pane', className: 'sentence-pane' },
            el('ol', { id: 'sentences', className: 'sentences' })));
        container.appendChild(el('footer', { className: 'player' }, [
            el('div', { className: 'transport' }, [button('previous-button', '|◀', '上一句'),
                button('play-button', '▶', '播放'), button('next-button', '▶|', '下一句')]),
            el('div', { className: 'timeline' }, [el('span', { id: 'elapsed', className: 'time' }, '00:00'),
                el('input', { id: 'progress', type: 'range', min: 0, max: 99, value: 0, ariaLabel: '进度' }),
                el('span', { id: 'total', className: 'time' }, '00:00')]),
            el('label', { className: 'volume' }, ['音量', el('input', { id: 'volume', type: 'range', min: 0, max: 100,
                value: state.volume, ariaLabel: '音量' })]),
            button('speed-button', state.speed.toFixed(2) + '×', '播放速度（Ctrl+↑/↓ 调节，点击恢复 1.00×）'),
            el('div', { className: 'modes', role: 'group', ariaLabel: '模式' }, MODES.map(function (mode) {
                return button('mode-' + mode, MODE_LABELS[mode]);
            })),
            el('button', { id: 'more-button', type: 'button', className: 'control', title: '更多选项',
                ariaHaspopup: 'true', ariaExpanded: 'false', ariaControls: 'player-options' }, '更多'),
            el('div', { id: 'player-options', className: 'options' }, [
                button('repeat-button', REPEAT_LABELS.repeat, '播放方式 (r)'),
                button('translation-button', TRANSLATION_LABELS.on, '译文'),
                button('desktop-button', '桌面', '桌面显示 (d)'),
                button('fullscreen-button', '全屏', '全屏显示（Esc 或双击退出）')
            ])
        ]));
        bindControls();
        MiravelaPractice.mount(container);
        renderControls();
    }

    function showHead(articleData) {
        setText('reader-title', String(articleData.title || ''));
        setText('reader-subtitle', String(articleData.title_cn || articleData.summary || ''));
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
    global.article = article;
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
        checkDictation: checkDictation,
        nextDictationSentence: nextDictationSentence,
        checkFillword: function () { return state.fillword ? checkFillword(state.fillword.inputs) : false; },
        gapsFor: gapsFor,
        durationSeconds: durationSeconds,
        isVideo: isVideo
    };
})(window);
