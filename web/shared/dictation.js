/* Dictation answer checking, word by word and Spanish-aware. Runs in QtWebKit (ES2015) and Node. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        root.MiravelaDictation = factory();
    }
})(this, function () {
    'use strict';

    var ACCENTED = { 'á': 'a', 'é': 'e', 'í': 'i', 'ó': 'o', 'ú': 'u', 'ü': 'u', 'ñ': 'n' };
    // Everything that is not part of a word: ¿ ¡ and the usual punctuation, quotes and dashes.
    var SEPARATORS = /[\s¿?¡!.,;:"“”«»()[\]…—–-]+/;

    function lowerCase(word) {
        return word.toLocaleLowerCase ? word.toLocaleLowerCase('es') : word.toLowerCase();
    }

    function withoutAccents(word) {
        var plain = '';
        for (var i = 0; i < word.length; i++) {
            var c = word.charAt(i);
            plain += ACCENTED.hasOwnProperty(c) ? ACCENTED[c] : c;
        }
        return plain;
    }

    // The words of a sentence as the learner would say them: no punctuation, no apostrophe
    // variants, lower case.
    function words(text) {
        return String(text || '').replace(/[’‘`´]/g, '\'').split(SEPARATORS).filter(function (word) {
            return word.length > 0;
        });
    }

    // Aligns expected and typed words on their accent-free forms (longest common subsequence),
    // so that one missing or extra word does not mark the rest of the sentence wrong.
    function align(expected, typed) {
        var a = expected.map(function (w) { return withoutAccents(lowerCase(w)); });
        var b = typed.map(function (w) { return withoutAccents(lowerCase(w)); });
        var rows = a.length + 1;
        var cols = b.length + 1;
        var table = [];
        var i;
        var j;
        for (i = 0; i < rows; i++) {
            table.push(new Array(cols).fill(0));
        }
        for (i = a.length - 1; i >= 0; i--) {
            for (j = b.length - 1; j >= 0; j--) {
                table[i][j] = a[i] === b[j] ? table[i + 1][j + 1] + 1 : Math.max(table[i + 1][j], table[i][j + 1]);
            }
        }
        var pairs = [];
        i = 0;
        j = 0;
        while (i < a.length || j < b.length) {
            if (i < a.length && j < b.length && a[i] === b[j]) {
                pairs.push([i++, j++]);
            } else if (i < a.length && j < b.length && table[i + 1][j] === table[i][j + 1] &&
                       table[i + 1][j + 1] === table[i][j]) {
                // Neither side is the better skip: the learner wrote this word differently.
                pairs.push([i++, j++]);
            } else if (j < b.length && (i === a.length || table[i][j + 1] >= table[i + 1][j])) {
                pairs.push([-1, j++]);
            } else {
                pairs.push([i++, -1]);
            }
        }
        return pairs;
    }

    function classify(expectedWord, typedWord) {
        if (expectedWord === typedWord) {
            return 'ok';
        }
        var expectedLower = lowerCase(expectedWord);
        var typedLower = lowerCase(typedWord);
        if (expectedLower === typedLower) {
            return 'ok';
        }
        if (withoutAccents(expectedLower) === withoutAccents(typedLower)) {
            return 'accent';
        }
        return 'wrong';
    }

    // Compares what the learner typed with the sentence. Case and punctuation do not count; a
    // missing or wrong accent (or n for ñ) is marked but counts as nearly right.
    // Returns { correct, score, words: [{ expected, typed, status }] } where status is one of
    // 'ok', 'accent', 'wrong', 'missing', 'extra'.
    function compare(sentence, answer) {
        var expected = words(sentence);
        var typed = words(answer);
        var result = [];
        align(expected, typed).forEach(function (pair) {
            var e = pair[0] >= 0 ? expected[pair[0]] : null;
            var t = pair[1] >= 0 ? typed[pair[1]] : null;
            var status = e === null ? 'extra' : (t === null ? 'missing' : classify(e, t));
            result.push({ expected: e, typed: t, status: status });
        });
        var right = result.filter(function (w) { return w.status === 'ok'; }).length;
        var nearly = result.filter(function (w) { return w.status === 'accent'; }).length;
        return {
            correct: result.every(function (w) { return w.status === 'ok'; }),
            score: result.length === 0 ? 1 : (right + nearly * 0.5) / result.length,
            words: result
        };
    }

    return { compare: compare, words: words, withoutAccents: withoutAccents };
});
