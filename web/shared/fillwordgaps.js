/* Fill-in-the-word in the reader: the current sentence's gap words become fields, with hints;
   a solved gap marks its sentence and moves the media on, the last one finishes the article.
   Needs a page (QtWebKit, ES2015); Node loads it without one. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(null, require('./readerstate.js'), require('./fillword.js'),
            require('./dictation.js'), require('./text.js'));
    } else {
        root.MiravelaFillwordGaps = factory(root, root.MiravelaReaderState, root.MiravelaFillword,
            root.MiravelaDictation, root.MiravelaText);
    }
})(this, function (global, readerState, fillword, dictation, text) {
    'use strict';

    var EDGES = /^[¿¡"«(]+|[.,;:!?"»)]+$/g;

    // reader: { state, call(slot, ...), list, renderSentences(), pushToDesktop() }.
    function create(reader) {
        var Miravela = global.Miravela;
        var el = Miravela.el;
        var state = reader.state;
        var call = reader.call;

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
                    if (Miravela.keyName(event) === 'Enter') {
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
            show: showFillword,
            check: function () { return state.fillword ? checkFillword(state.fillword.inputs) : false; },
            solve: solveFillword
        };
    }

    return { create: create };
});
