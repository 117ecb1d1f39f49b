/* Fill-in-the-word helpers: the sentence with its gaps hidden, hints, and the typed words kept
   across re-renders. Runs in QtWebKit (ES2015) and Node. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        root.MiravelaFillword = factory();
    }
})(this, function () {
    'use strict';

    var BLANK = '____';
    var EDGES = /^[¿¡"«(]+|[.,;:!?"»)]+$/g;

    function bare(token) {
        return token.replace(EDGES, '');
    }

    // The sentence with every gap word replaced by a blank, punctuation kept; each gap word
    // hides once, as many times as it is a gap.
    function masked(text, gaps) {
        var remaining = (gaps || []).slice();
        return String(text).split(/(\s+)/).map(function (token) {
            var word = bare(token);
            var index = word.length > 0 ? remaining.indexOf(word) : -1;
            if (index < 0) {
                return token;
            }
            remaining.splice(index, 1);
            var start = token.indexOf(word);
            return token.slice(0, start) + BLANK + token.slice(start + word.length);
        }).join('');
    }

    // What a hint shows: level 1 the first letter, level 2 and above the whole word.
    function hint(answer, level) {
        var word = String(answer || '');
        if (level <= 0 || word.length === 0) {
            return '';
        }
        return level === 1 ? word.charAt(0) + '…' : word;
    }

    // The label of the hint button after level hints were given.
    function hintLabel(level) {
        return level <= 0 ? '提示' : '显示答案';
    }

    return { masked: masked, hint: hint, hintLabel: hintLabel, BLANK: BLANK };
});
