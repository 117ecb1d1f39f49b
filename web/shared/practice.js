/* The reader's practice tools around the dictation checker: the checked answer with its marks and
   legend, graded hints, slow replay, and the learner's practice preferences (sentence padding,
   letter slots). The reader calls update() whenever it renders, check() to check, sentenceEnded()
   when the player stops at or replays past a sentence's end. Keys: Tab the next hint (in the
   answer field), Ctrl+R replay the sentence, Ctrl+Shift+R replay it slowly. */
(function (global) {
    'use strict';

    var el = Miravela.el;
    var call = function () {
        return Miravela.call.apply(null, ['WebApi'].concat(Array.prototype.slice.call(arguments)));
    };

    var STORAGE_KEY = 'miravelaPractice';
    var PADDINGS = [0, 100, 200, 300, 400, 500];
    var MARK_TITLES = {
        correct: '正确', accent: '只差重音（得 0.75 分）', enye: 'ñ 写成了 n 或相反（得 0.5 分）',
        typo: '拼写小错（得 0.5 分）', wrong: '错词', missing: '漏写了这个词', extra: '多写了这个词（扣 0.25 分）'
    };

    var preferences = readPreferences();
    var practice = { article: null, mode: null, index: -1, hintLevel: 0, slow: false };

    function readPreferences() {
        var stored = {};
        try {
            stored = JSON.parse(global.localStorage.getItem(STORAGE_KEY) || '{}') || {};
        } catch (e) {
            stored = {};
        }
        var padding = function (value) {
            var number = Math.round(Number(value));
            return isFinite(number) ? Math.max(0, Math.min(500, number)) : 0;
        };
        return {
            paddingBefore: padding(stored.paddingBefore),
            paddingAfter: padding(stored.paddingAfter),
            letterSlots: stored.letterSlots !== false
        };
    }

    function savePreferences() {
        try {
            global.localStorage.setItem(STORAGE_KEY, JSON.stringify(preferences));
        } catch (e) {
            // no storage: the choice lasts for this page
        }
        call('setSentencePadding', preferences.paddingBefore, preferences.paddingAfter);
    }

    function reader() {
        return global.MiravelaReader;
    }

    function currentSentence() {
        var state = reader().state;
        return state.sentences[Math.max(0, state.current)] || null;
    }

    function answerText() {
        var input = Miravela.byId('dictation-input');
        return input ? input.value : '';
    }

    // ---- slow replay -----------------------------------------------------------------------

    function setSlow(slow) {
        if (practice.slow !== slow) {
            practice.slow = slow;
            call('setSlowReplay', slow);
        }
        ['dictation-slow', 'slow-replay-button'].forEach(function (id) {
            var button = Miravela.byId(id);
            if (button) {
                button.classList.toggle('active', slow);
            }
        });
    }

    // Replays the current sentence, slowly (0.75×, pitch kept) or at the usual speed; a slow
    // replay lasts until the sentence ends.
    function replay(slow) {
        setSlow(slow);
        reader().jumpTo(Math.max(0, reader().state.current));
    }

    function sentenceEnded() {
        setSlow(false);
    }

    // Where a replay of a sentence starting at startMs begins.
    function replayStart(startMs) {
        return Math.max(0, Number(startMs) - preferences.paddingBefore);
    }

    // ---- hints -----------------------------------------------------------------------------

    function renderHint() {
        var box = Miravela.byId('dictation-hint');
        var sentence = currentSentence();
        if (!box) {
            return;
        }
        Miravela.clear(box);
        box.hidden = practice.hintLevel === 0 || !sentence;
        if (box.hidden) {
            return;
        }
        var result = MiravelaChecker.check(sentence.es, answerText());
        var shown = MiravelaHints.hint(practice.hintLevel, result, sentence.es);
        box.dataset.level = String(shown.level);
        box.appendChild(el('div', { className: 'hint-head' }, '提示 ' + shown.level + '/' + MiravelaHints.LAST + '：' +
            shown.name + '（本句扣 ' + shown.cost + ' 分）'));
        var line = el('div', { className: 'hint-line' });
        if (shown.items.length === 0 || shown.level >= MiravelaHints.LAST) {
            line.appendChild(document.createTextNode(shown.text));
        } else {
            shown.items.forEach(function (item) {
                line.appendChild(el('span', { className: 'hint-' + item.mark }, item.text));
                line.appendChild(document.createTextNode(' '));
            });
        }
        box.appendChild(line);
    }

    function nextHint() {
        if (!currentSentence()) {
            return;
        }
        practice.hintLevel = MiravelaHints.nextLevel(practice.hintLevel, preferences.letterSlots);
        renderHint();
    }

    // ---- checking --------------------------------------------------------------------------

    function mark(word) {
        var title = MARK_TITLES[word.kind];
        if (word.kind === 'wrong') {
            return [el('span', { className: 'check wrong', title: '你写的是：' + word.typed }, word.typed),
                el('span', { className: 'check fix', title: '应为：' + word.expected }, word.expected)];
        }
        if (word.kind === 'extra') {
            return [el('span', { className: 'check extra', title: title }, word.typed)];
        }
        if (word.kind === 'correct' || word.kind === 'missing') {
            return [el('span', { className: 'check ' + (word.kind === 'correct' ? 'ok' : 'missing'), title: title },
                word.expected)];
        }
        return [el('span', { className: 'check ' + word.kind, title: title + '：你写的是 ' + word.typed },
            word.expected)];
    }

    function legend() {
        return el('div', { id: 'check-legend', className: 'check-legend', hidden: true, ariaLabel: '标记说明' },
            MiravelaChecker.KINDS.map(function (kind) {
            var sample = kind === 'correct' ? 'ok' : kind;
                return el('span', { className: 'legend-item' }, [el('span', { className: 'check ' + sample }, 'abc'),
                    ' ' + MiravelaChecker.LABELS[kind]]);
            }));
    }

    // Checks the answer field against the current sentence and shows the marked words, the score
    // less the hints taken, and the errors by kind. Returns the check with the final score.
    function check() {
        var sentence = currentSentence();
        var box = Miravela.byId('dictation-result');
        if (!sentence || !box) {
            return null;
        }
        var result = MiravelaChecker.check(sentence.es, answerText());
        var scored = MiravelaHints.scoreWithHints(result, practice.hintLevel);
        Miravela.clear(box);
        var words = el('div', { className: 'check-words' });
        result.words.forEach(function (word) {
            mark(word).forEach(function (node) {
                words.appendChild(node);
            });
            words.appendChild(document.createTextNode(' '));
        });
        box.appendChild(words);
        var percent = Math.round(scored.percent);
        var verdict = result.errors === 0 && practice.hintLevel === 0 ? '完全正确！' :
            '正确率 ' + percent + '%（' + (scored.passed ? '通过' : '未通过') +
            (practice.hintLevel > 0 ? '，提示扣 ' + MiravelaHints.cost(practice.hintLevel) + ' 分' : '') + '）';
        box.appendChild(el('div', { className: 'verdict' + (scored.passed ? ' passed' : '') }, verdict));
        box.appendChild(el('div', { className: 'check-summary' }, MiravelaChecker.summary(result)));
        var key = Miravela.byId('check-legend');
        if (key) {
            key.hidden = false;
        }
        result.finalPercent = scored.percent;
        result.finalPassed = scored.passed;
        result.hintLevel = practice.hintLevel;
        return result;
    }

    // ---- the reader's state ----------------------------------------------------------------

    // Called on every render of the reader: a new article, mode or sentence starts afresh.
    function update(state) {
        if (state.article !== practice.article || state.mode !== practice.mode) {
            practice.article = state.article;
            practice.mode = state.mode;
            setSlow(false);
        }
        var index = Math.max(0, state.current);
        if (index !== practice.index) {
            practice.index = index;
            practice.hintLevel = 0;
            renderHint();
            var key = Miravela.byId('check-legend');
            if (key) {
                key.hidden = true;
            }
        }
        var exercise = state.mode === 'dictation' || state.mode === 'fillword';
        var slowButton = Miravela.byId('slow-replay-button');
        if (slowButton) {
            slowButton.hidden = state.mode !== 'fillword';
        }
        document.body.classList.toggle('practice-exercise', exercise);
    }

    function onKey(event) {
        var state = reader() && reader().state;
        if (!state || (state.mode !== 'dictation' && state.mode !== 'fillword')) {
            return;
        }
        var key = Miravela.keyName(event);
        if (event.ctrlKey && !event.altKey && (key === 'r' || key === 'R')) {
            replay(event.shiftKey);
        } else if (key === 'Tab' && !event.ctrlKey && !event.altKey && !event.shiftKey &&
                   state.mode === 'dictation' && event.target && event.target.id === 'dictation-input') {
            nextHint();
        } else {
            return;
        }
        event.preventDefault();
        event.stopPropagation();
    }

    function paddingChooser(id, label, key) {
        var select = el('select', { id: id, ariaLabel: label }, PADDINGS.map(function (value) {
            return el('option', { value: String(value), selected: preferences[key] === value }, value + ' 毫秒');
        }));
        select.addEventListener('change', function () {
            preferences[key] = Number(select.value);
            savePreferences();
        });
        return el('label', {}, [label + ' ', select]);
    }

    function settings() {
        var slots = el('input', { id: 'practice-letter-slots', type: 'checkbox', checked: preferences.letterSlots });
        slots.addEventListener('change', function () {
            preferences.letterSlots = slots.checked;
            savePreferences();
        });
        return el('details', { className: 'practice-settings' }, [el('summary', {}, '练习设置'),
            paddingChooser('practice-padding-before', '句首留白', 'paddingBefore'),
            paddingChooser('practice-padding-after', '句尾留白', 'paddingAfter'),
            el('label', {}, [slots, ' 提示中显示字母格'])]);
    }

    function button(id, text, title) {
        return el('button', { id: id, type: 'button', className: 'control', title: title, ariaLabel: title }, text);
    }

    // Adds the practice controls to a mounted reader and tells the player the sentence padding.
    function mount(container) {
        var panel = container.querySelector('#dictation');
        var input = container.querySelector('#dictation-input');
        if (panel && input) {
            // Short enough to show whole in a narrow panel; every key is in the tooltip.
            input.placeholder = '听写：输入你听到的句子，回车检查，Tab 提示';
            input.title = '回车或 Ctrl+Enter 检查，Tab 提示，Ctrl+R 重听，Ctrl+Shift+R 慢速重听';
            panel.insertBefore(el('div', { id: 'dictation-hint', className: 'dictation-hint', hidden: true,
                ariaLive: 'polite' }), input.nextSibling);
            input.addEventListener('input', renderHint);
        }
        var replayButton = container.querySelector('#dictation-replay');
        if (replayButton) {
            replayButton.addEventListener('click', function () { setSlow(false); });
            var slow = button('dictation-slow', '慢速重听', '慢速重听 0.75×（Ctrl+Shift+R）');
            slow.addEventListener('click', function () { replay(true); });
            replayButton.parentNode.insertBefore(slow, replayButton.nextSibling);
            var hint = button('dictation-hint-button', '提示', '下一级提示（Tab），每级扣分');
            hint.addEventListener('click', nextHint);
            replayButton.parentNode.insertBefore(hint, slow.nextSibling);
        }
        // Showing the sentence is the last hint and costs as much.
        var reveal = container.querySelector('#dictation-reveal');
        if (reveal) {
            reveal.addEventListener('click', function () { practice.hintLevel = MiravelaHints.LAST; });
        }
        if (panel) {
            panel.appendChild(legend());
            panel.appendChild(settings());
        }
        var player = container.querySelector('.player');
        if (player) {
            var fillwordSlow = button('slow-replay-button', '慢速重听', '慢速重听 0.75×（Ctrl+Shift+R）');
            fillwordSlow.hidden = true;
            fillwordSlow.addEventListener('click', function () { replay(true); });
            // At the end of the timeline, which keeps its width: shown in fill-in-the-word, it takes
            // room from the progress bar and moves none of the buttons a learner aims at.
            (player.querySelector('.timeline') || player).appendChild(fillwordSlow);
        }
        document.addEventListener('keydown', onKey, true);
        call('setSentencePadding', preferences.paddingBefore, preferences.paddingAfter);
    }

    global.MiravelaPractice = {
        mount: mount,
        update: update,
        check: check,
        nextHint: nextHint,
        replay: replay,
        sentenceEnded: sentenceEnded,
        replayStart: replayStart,
        preferences: function () { return preferences; },
        hintLevel: function () { return practice.hintLevel; }
    };
})(window);
