/* Graded dictation hints, each one step more specific than the last and each costing points on the
   sentence: 1 counts, 2 shows where the errors are, 3 gives first letters, 4 letter slots, 5 the
   sentence itself. Runs in QtWebKit (ES2015) and Node. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        root.MiravelaHints = factory();
    }
})(this, function () {
    'use strict';

    var LAST = 5;
    var SLOTS = 4;
    // Percentage points the sentence loses once the hint of that level has been shown.
    var COSTS = [0, 5, 10, 20, 35, 100];
    var NAMES = ['', '词数与错误数', '错误位置', '首字母', '字母格', '显示原句'];

    // The level Tab leads to from level; the letter slots are left out when switched off.
    function nextLevel(level, letterSlots) {
        var next = Math.min(LAST, Math.max(0, level) + 1);
        return next === SLOTS && letterSlots === false ? SLOTS + 1 : next;
    }

    function cost(level) {
        return COSTS[Math.max(0, Math.min(LAST, level))];
    }

    // The sentence's score once the hints up to level have been taken, in percent.
    function scoreWithHints(result, level) {
        var percent = Math.max(0, result.percent - cost(level));
        return { percent: percent, passed: percent >= 90 };
    }

    function slots(word) {
        var shown = '';
        for (var i = 0; i < word.length; i++) {
            shown += word.charAt(i) === '\'' || word.charAt(i) === '’' ? word.charAt(i) : '_';
        }
        return shown;
    }

    var NEEDS_LETTER = { wrong: true, missing: true };

    // What the hint of level shows for a checked answer (MiravelaChecker.check):
    //   { level, name, cost, text, items: [{ text, mark }] } where mark is "ok" (as the learner
    //   wrote it), "error" (underlined, not corrected), "letter" (first letter of a word) or
    //   "slot" (one underscore per letter). Level 1 has a text and no items; level 2 lists the
    //   learner's words and the places of missing ones; levels 3 to 5 follow the sentence.
    function hint(level, result, sentence) {
        var shown = { level: level, name: NAMES[level] || '', cost: cost(level), text: '', items: [] };
        if (level <= 1) {
            shown.text = '共 ' + result.total + ' 个词，' + result.errors + ' 个错误';
            return shown;
        }
        if (level === 2) {
            shown.items = result.words.map(function (word) {
                return word.kind === 'missing' ? { text: '＿', mark: 'error' } :
                    { text: word.typed, mark: word.kind === 'correct' ? 'ok' : 'error' };
            });
            return shown;
        }
        if (level >= LAST) {
            shown.text = String(sentence || '');
            shown.items = result.words.filter(function (word) { return word.expected !== null; }).map(function (word) {
                return { text: word.expected, mark: 'ok' };
            });
            return shown;
        }
        result.words.forEach(function (word) {
            if (word.expected === null) {
                return;
            }
            if (word.kind === 'correct') {
                shown.items.push({ text: word.typed, mark: 'ok' });
            } else if (level === SLOTS) {
                var first = NEEDS_LETTER[word.kind] ? word.expected.charAt(0) : '';
                shown.items.push({ text: first + slots(word.expected.slice(first.length)), mark: 'slot' });
            } else if (NEEDS_LETTER[word.kind]) {
                shown.items.push({ text: word.expected.charAt(0) + '…', mark: 'letter' });
            } else {
                shown.items.push({ text: word.typed, mark: 'error' });
            }
        });
        return shown;
    }

    // The hint as one line of text, as a screen reader or a test reads it.
    function text(shown) {
        if (shown.items.length === 0 || shown.level >= LAST) {
            return shown.text;
        }
        return shown.items.map(function (item) { return item.text; }).join(' ');
    }

    return {
        LAST: LAST,
        SLOTS: SLOTS,
        COSTS: COSTS,
        NAMES: NAMES,
        nextLevel: nextLevel,
        cost: cost,
        scoreWithHints: scoreWithHints,
        hint: hint,
        text: text
    };
});
