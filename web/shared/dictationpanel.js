/* The reader's dictation panel: the answer field, check (with the practice tools of practice.js),
   reveal, replay and the next or previous sentence, and how often the sentence has played. Needs
   a page (QtWebKit, ES2015); Node loads it without one. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(null);
    } else {
        root.MiravelaDictationPanel = factory(root);
    }
})(this, function (global) {
    'use strict';

    // reader: { state, hooks, call(slot, ...), bar, jumpTo(index), markCurrent(), renderControls(),
    // pushToDesktop() }.
    function create(reader) {
        var Miravela = global.Miravela;
        var practice = global.MiravelaPractice;
        var el = Miravela.el;
        var state = reader.state;
        var call = reader.call;

        function buildDictation() {
            var button = reader.bar.button;
            return el('div', { id: 'dictation', className: 'dictation', hidden: true }, [
                el('div', { className: 'dictation-status' }, [el('span', { id: 'dictation-number' }),
                    el('span', { id: 'dictation-times' })]),
                el('textarea', { id: 'dictation-input', rows: 2, placeholder: '听写：输入你听到的句子，按回车检查',
                    spellcheck: false }),
                el('div', { className: 'dictation-actions' }, [button('dictation-previous', '上一句'),
                    button('dictation-replay', '重听'), button('dictation-check', '检查'),
                    button('dictation-reveal', '显示原句'), button('dictation-next', '下一句')]),
                el('div', { id: 'dictation-result', className: 'dictation-result', ariaLive: 'polite' })
            ]);
        }

        function bindDictation() {
            var on = function (id, type, handler) {
                var element = Miravela.byId(id);
                if (element) {
                    element.addEventListener(type, handler);
                }
            };
            on('dictation-check', 'click', checkDictation);
            on('dictation-reveal', 'click', revealDictation);
            on('dictation-next', 'click', function () { nextDictationSentence(1); });
            on('dictation-previous', 'click', function () { nextDictationSentence(-1); });
            on('dictation-replay', 'click', function () { reader.jumpTo(Math.max(0, state.current)); });
            on('dictation-input', 'keydown', function (event) {
                if (Miravela.keyName(event) === 'Enter') {
                    event.preventDefault();
                    checkDictation();
                }
            });
        }

        function renderDictation() {
            var panel = Miravela.byId('dictation');
            if (!panel) {
                return;
            }
            var setText = reader.bar.setText;
            panel.hidden = state.mode !== 'dictation';
            setText('dictation-number', '第 ' + (Math.max(0, state.current) + 1) + ' / ' + state.sentences.length + ' 句');
            // Once a sentence has played its last time the native count starts over; the learner
            // sees how often it played.
            var finished = state.playTimes.finished;
            setText('dictation-times', finished ? '已播放 ' + finished + ' 遍 · 本句完成' :
                '已播放 ' + state.playTimes.count + ' 遍');
            practice.update(state);
        }

        // Marks the answer word by word and scores it, less the hints taken (practice.js).
        function checkDictation() {
            var outcome = practice.check();
            if (outcome) {
                var index = Math.max(0, state.current);
                state.revealed = index;
                reader.pushToDesktop();
                var input = Miravela.byId('dictation-input');
                reader.hooks.dictationChecked(index, input ? input.value : '',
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
                reader.pushToDesktop();
                reader.hooks.dictationRevealed(Math.max(0, state.current));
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
            reader.pushToDesktop();
            call('setDictationIndex', index);
            call('setClickState', 'false');
            call('play', 0);
            state.playing = true;
            reader.markCurrent();
            reader.renderControls();
        }

        function clearDictation() {
            var input = Miravela.byId('dictation-input');
            if (input) {
                input.value = '';
            }
            Miravela.clear(Miravela.byId('dictation-result') || el('div'));
            state.revealed = -1;
        }

        return {
            build: buildDictation,
            bind: bindDictation,
            render: renderDictation,
            check: checkDictation,
            reveal: revealDictation,
            next: nextDictationSentence,
            clear: clearDictation
        };
    }

    return { create: create };
});
