/* The reader's exercises around the sentence list: the dictation panel (answer, check, reveal, the
   next sentence) with the practice tools of practice.js, and fill-in-the-word (the current
   sentence's gaps as fields, hints, the solved gap moving the media on). Needs a page (QtWebKit,
   ES2015); Node loads it without one. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(null, require('./readerstate.js'), require('./fillword.js'),
            require('./dictation.js'), require('./text.js'));
    } else {
        root.MiravelaReaderExercises = factory(root, root.MiravelaReaderState, root.MiravelaFillword,
            root.MiravelaDictation, root.MiravelaText);
    }
})(this, function (global, readerState, fillword, dictation, text) {
    'use strict';

    var EDGES = /^[¿¡"«(]+|[.,;:!?"»)]+$/g;

    // reader: { state, hooks, call(slot, ...), list, bar, jumpTo(index), markCurrent(),
    // renderControls(), renderSentences(), pushToDesktop() }.
    function create(reader) {
        var Miravela = global.Miravela;
        var practice = global.MiravelaPractice;
        var el = Miravela.el;
        var state = reader.state;
        var call = reader.call;

        // ---- dictation ----------------------------------------------------------------------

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
                if (event.key === 'Enter' || event.keyCode === 13) {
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

        // ---- fill-in-the-word ---------------------------------------------------------------

        function showFillword() {
            var sentence = state.sentences[state.current];
            var listed = reader.list.item(state.current);
            var item = listed ? listed.querySelector('.es') : null;
            if (!sentence || !item) {
                return;
            }
            var gaps = readerState.gapsFor(sentence);
            var remaining = gaps.slice();
            var inputs = [];
            var kept = state.fillword && state.fillword.index === state.current ? state.fillword :
                { values: [], hints: 0 };
            Miravela.clear(item);
            sentence.es.split(/(\s+)/).forEach(function (token) {
                var bare = token.replace(EDGES, '');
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
            } }, fillword.hintLabel(kept.hints));
            item.appendChild(document.createTextNode(' '));
            item.appendChild(hintButton);
            showHints(inputs);
            call('setParagaraph', 'fillword', text.encodeQuotes(fillword.masked(sentence.es, gaps)));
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
            button.textContent = fillword.hintLabel(state.fillword.hints);
            showHints(inputs);
        }

        function showHints(inputs) {
            var level = state.fillword ? state.fillword.hints : 0;
            inputs.forEach(function (input) {
                input.placeholder = fillword.hint(input.dataset.answer, level);
            });
        }

        // strict (Enter, a revealed answer): a wrong word is marked as wrong, not only left
        // unmarked.
        function checkFillword(inputs, strict) {
            var solved = inputs.map(function (input) {
                var verdict = dictation.compare(input.dataset.answer, input.value);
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
            var item = reader.list.item(index);
            if (item) {
                item.classList.add('solved');
            }
            if (last) {
                state.finished = true;
                reader.list.appendFinished();
                Miravela.toast('本篇完成');
            }
            setTimeout(function () {
                if (!state.fillword || state.fillword.index !== index) {
                    return;
                }
                state.fillword = null;
                reader.renderSentences();
                reader.pushToDesktop();
                call('fillwordSuccessAction');
            }, last ? 1500 : 700);
        }

        // The current sentence's gaps, filled in from outside (the desktop window solved them).
        function solveFillword() {
            if (state.fillword) {
                state.fillword.inputs.forEach(function (input) { input.value = input.dataset.answer; });
                checkFillword(state.fillword.inputs);
            }
        }

        return {
            buildDictation: buildDictation,
            bindDictation: bindDictation,
            renderDictation: renderDictation,
            checkDictation: checkDictation,
            revealDictation: revealDictation,
            nextDictationSentence: nextDictationSentence,
            clearDictation: clearDictation,
            showFillword: showFillword,
            checkFillword: function () { return state.fillword ? checkFillword(state.fillword.inputs) : false; },
            solveFillword: solveFillword
        };
    }

    return { create: create };
});
