/* The reader's sentence list: the sentences with their translations and explained words, the
   current one marked and kept in view, clicks and keys that play a sentence. A long article
   shows at once: the first sentences (and the current one) are listed when render() returns, the
   rest follow in pieces, each small enough that position reports and clicks between them are not
   held up. Needs a page (QtWebKit, ES2015); Node loads it without one. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(null, require('./readerstate.js'), require('./fillword.js'));
    } else {
        root.MiravelaSentenceList = factory(root, root.MiravelaReaderState, root.MiravelaFillword);
    }
})(this, function (global, readerState, fillword) {
    'use strict';

    var FIRST_ITEMS = 120;
    var PIECE_ITEMS = 250;
    var EDGES = /^[¿¡"«(]+|[.,;:!?"»)]+$/g;

    // reader: { state, jumpTo(index) }.
    function create(reader) {
        var Miravela = global.Miravela;
        var el = Miravela.el;
        var state = reader.state;
        // Raised by every new rendering, so pieces still due from an older one are dropped.
        var renderGeneration = 0;
        // The one item that carries "current": a move touches the old and the new item only, so a
        // position report costs the same in a long article as in a short one.
        var markedItem = null;
        var scrollPending = false;

        // The sentence text as nodes, with explained words marked or glossed.
        function sentenceNodes(sentence) {
            var explained = {};
            (sentence.words || []).forEach(function (word) {
                var shown = readerState.explanationFor(state, word);
                if (shown && shown.word) {
                    explained[String(shown.word).toLowerCase()] = shown;
                }
            });
            if (Object.keys(explained).length === 0) {
                return [sentence.es];
            }
            return sentence.es.split(/(\s+)/).map(function (token) {
                var word = explained[token.replace(EDGES, '').toLowerCase()];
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

        function render() {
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
                appendFinished();
            }
            markCurrent();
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
                    appendFinished();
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
                    el('div', { className: 'texts' }, [el('div', { className: 'es article-text' },
                        readerState.hidesGaps(state, index) ?
                            fillword.masked(sentence.es, readerState.gapsFor(sentence)) : sentenceNodes(sentence)),
                    el('div', { className: 'zh' }, sentence.zh)])
                ]);
                item.tabIndex = -1;
                items.appendChild(item);
            }
            list.appendChild(items);
        }

        // The closing line of an article whose last gap is solved.
        function appendFinished() {
            var list = Miravela.byId('sentences');
            if (list && state.finished && !Miravela.byId('article-finished')) {
                list.appendChild(el('li', { id: 'article-finished', className: 'finished', role: 'status' }, '本篇完成'));
            }
        }

        // The item of a sentence, or null while it is not listed yet.
        function item(index) {
            var list = Miravela.byId('sentences');
            var found = list ? list.children[index] || null : null;
            return found && found.classList.contains('sentence') ? found : null;
        }

        function markCurrent() {
            var current = item(state.current);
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

        // Keeping the current sentence in view reads the layout, which a long list makes slow: it
        // is done after the report that moved the highlight has returned, once for however many
        // moves came in between.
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

        function itemOf(node, list) {
            while (node && node !== list) {
                if (node.parentNode === list) {
                    return node.classList.contains('sentence') ? node : null;
                }
                node = node.parentNode;
            }
            return null;
        }

        // One listener for the whole list, however many sentences it holds.
        function onClick(event) {
            var clicked = itemOf(event.target, event.currentTarget);
            if (!clicked || event.target.tagName === 'INPUT') {
                return;
            }
            if (state.translation === 'tap') {
                clicked.classList.toggle('revealed');
            }
            reader.jumpTo(parseInt(clicked.dataset.index, 10));
        }

        // Up and Down move the focus and Enter plays the focused sentence, as a click does.
        function onKey(event) {
            var focused = event.target;
            var key = Miravela.keyName(event);
            if (!focused.classList || !focused.classList.contains('sentence') || event.ctrlKey || event.altKey ||
                event.metaKey) {
                return;
            }
            if (key === 'Enter') {
                focused.click();
            } else if (key === 'ArrowUp' || key === 'ArrowDown') {
                var next = key === 'ArrowUp' ? focused.previousElementSibling : focused.nextElementSibling;
                if (next) {
                    next.focus();
                }
            } else {
                return;
            }
            event.preventDefault();
        }

        function bind() {
            var list = Miravela.byId('sentences');
            if (list) {
                list.addEventListener('click', onClick);
                list.addEventListener('keydown', onKey);
            }
        }

        return {
            render: render,
            appendFinished: appendFinished,
            item: item,
            markCurrent: markCurrent,
            bind: bind
        };
    }

    return { create: create };
});
