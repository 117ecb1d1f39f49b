/* The dictation checker: aligns the learner's words with the sentence's, gives every word its kind
   of error and the sentence its score. Runs in QtWebKit (ES2015) and Node. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(require('./spanishwords.js'), require('./alignment.js'));
    } else {
        root.MiravelaChecker = factory(root.MiravelaSpanishWords, root.MiravelaAlignment);
    }
})(this, function (spanish, alignment) {
    'use strict';

    var KINDS = ['correct', 'accent', 'enye', 'typo', 'wrong', 'missing', 'extra'];
    var LABELS = {
        correct: '正确', accent: '重音', enye: 'ñ', typo: '拼写', wrong: '错词', missing: '漏词', extra: '多词'
    };
    // What each kind earns out of 1; an extra word takes EXTRA_PENALTY off the sentence.
    var POINTS = { correct: 1, accent: 0.75, enye: 0.5, typo: 0.5, wrong: 0, missing: 0 };
    var EXTRA_PENALTY = 0.25;
    var PASS_PERCENT = 90;

    // Alignment prices: leaving a word alone costs GAP; keeping two words together costs less the
    // closer they are, and never more than GAP, so a word written wrong stays in its place.
    var GAP = 100;
    var PAIR_COST = { correct: 0, accent: 10, enye: 20 };

    function anyEqual(a, b) {
        if (a.length === 1 && b.length === 1) {
            return a[0] === b[0];
        }
        for (var i = 0; i < a.length; i++) {
            if (b.indexOf(a[i]) >= 0) {
                return true;
            }
        }
        return false;
    }

    function closestDistance(expected, typed) {
        if (expected.bare.length === 1 && typed.bare.length === 1) {
            return alignment.editDistance(expected.bare[0], typed.bare[0]);
        }
        var best = Infinity;
        for (var i = 0; i < expected.bare.length; i++) {
            for (var j = 0; j < typed.bare.length; j++) {
                best = Math.min(best, alignment.editDistance(expected.bare[i], typed.bare[j]));
            }
        }
        return best;
    }

    // The character distance the last compare measured; -1 when it needed none.
    var lastDistance = -1;

    // The kind of error of typed where expected was said; a typo allows one edit in a word of 3
    // to 9 letters and two in a longer one, none in a shorter one.
    function classify(expected, typed) {
        lastDistance = -1;
        if (anyEqual(expected.forms, typed.forms)) {
            return 'correct';
        }
        var sameLetters = anyEqual(expected.bare, typed.bare);
        // Digits say nothing about accents: the words they stand for are right without them.
        if (sameLetters && (expected.fromDigits || typed.fromDigits)) {
            return 'correct';
        }
        if (sameLetters) {
            return anyEqual(expected.plain, typed.plain) ? 'accent' : 'enye';
        }
        lastDistance = closestDistance(expected, typed);
        var letters = expected.letters;
        if (letters >= 3 && lastDistance <= (letters >= 10 ? 2 : 1)) {
            return 'typo';
        }
        return 'wrong';
    }

    // A pair of different letters costs more the more edits apart the words are.
    function distanceCost(expected, typed, distance) {
        var longer = Math.max(expected.bare[0].length, typed.bare[0].length, 1);
        return Math.min(GAP, 30 + Math.round(70 * distance / longer));
    }

    function pairCost(expected, typed) {
        // Most pairs are two plain words of different letters, too far apart for a typo: priced
        // without classifying them.
        if (expected.forms.length === 1 && typed.forms.length === 1 && expected.bare[0] !== typed.bare[0]) {
            var distance = alignment.editDistance(expected.bare[0], typed.bare[0]);
            if (distance > (expected.letters >= 10 ? 2 : (expected.letters >= 3 ? 1 : 0))) {
                return distanceCost(expected, typed, distance);
            }
        }
        var kind = classify(expected, typed);
        return lastDistance < 0 ? PAIR_COST[kind] : distanceCost(expected, typed, lastDistance);
    }

    // Gives each distinct spelling (and whether it stands for digits) a number, so that a pair of
    // words is priced once however often the sentence repeats them.
    function spellingIds(words) {
        var known = {};
        var count = 0;
        var ids = words.map(function (word) {
            var key = (word.fromDigits ? '#' : '') + word.forms.join('|');
            if (!known.hasOwnProperty(key)) {
                known[key] = count++;
            }
            return known[key];
        });
        return { ids: ids, count: count };
    }

    // The words of a number written in digits are one word of the sentence: their entries merge,
    // the worst kind standing for the whole.
    function mergeExpectedGroups(entries) {
        var merged = [];
        var byGroup = {};
        entries.forEach(function (entry) {
            var group = entry.expectedWord ? entry.expectedWord.group : -1;
            if (group < 0) {
                merged.push(entry);
                return;
            }
            var first = byGroup[group];
            if (!first) {
                byGroup[group] = entry;
                entry.expected = entry.expectedWord.source;
                entry.parts = [entry.kind];
                entry.typedParts = entry.typedWord ? [entry.typedWord] : [];
                merged.push(entry);
                return;
            }
            first.parts.push(entry.kind);
            if (entry.typedWord) {
                first.typedParts.push(entry.typedWord);
            }
        });
        merged.forEach(function (entry) {
            if (!entry.parts) {
                return;
            }
            var kinds = entry.parts;
            if (kinds.every(function (k) { return k === 'correct'; })) {
                entry.kind = 'correct';
            } else if (kinds.every(function (k) { return k === 'missing'; })) {
                entry.kind = 'missing';
            } else {
                var worst = kinds.filter(function (k) { return k !== 'missing'; }).reduce(function (a, b) {
                    return POINTS[b] < POINTS[a] ? b : a;
                });
                entry.kind = kinds.indexOf('missing') >= 0 ? 'wrong' : worst;
            }
            entry.typed = entry.typedParts.length === 0 ? null : typedText(entry.typedParts);
            delete entry.parts;
            delete entry.typedParts;
        });
        return merged;
    }

    // Typed words, with the parts of a typed number shown once as its digits.
    function typedText(typedWords) {
        var shown = [];
        var lastGroup = -1;
        typedWords.forEach(function (word) {
            if (word.group >= 0 && word.group === lastGroup) {
                return;
            }
            lastGroup = word.group;
            shown.push(word.source);
        });
        return shown.join(' ');
    }

    // A number the learner wrote in digits is one word too: its unmatched parts are not extra words,
    // and if its parts stand for something else than the sentence says, it is wrong.
    function mergeTypedGroups(entries) {
        var paired = {};
        entries.forEach(function (entry) {
            if (entry.typedWord && entry.typedWord.group >= 0 && entry.kind !== 'extra') {
                paired[entry.typedWord.group] = true;
            }
        });
        var seenExtra = {};
        return entries.filter(function (entry) {
            var word = entry.typedWord;
            if (!word || word.group < 0) {
                return true;
            }
            if (entry.kind !== 'extra') {
                entry.typed = word.source;
                return true;
            }
            if (paired[word.group] || seenExtra[word.group]) {
                if (paired[word.group]) {
                    entries.forEach(function (other) {
                        if (other.typedWord && other.typedWord.group === word.group && other.kind === 'correct') {
                            other.kind = 'wrong';
                        }
                    });
                }
                return false;
            }
            seenExtra[word.group] = true;
            entry.typed = word.source;
            return true;
        });
    }

    // Checks answer against sentence. Returns
    //   words: [{ expected, typed, kind }] in sentence order, extra words where they were typed
    //          (expected null for an extra word, typed null for a missing one);
    //   counts: how many words of each kind; total: the sentence's word count;
    //   errors: every word not correct, extra words included;
    //   points: the score out of total (partial credit, extra words taken off, never below 0);
    //   percent: the score in percent, unrounded; passed: percent ≥ 90.
    function check(sentence, answer) {
        var expected = spanish.words(sentence);
        var typed = spanish.words(answer);
        var expectedIds = spellingIds(expected);
        var typedIds = spellingIds(typed);
        var prices = new Int32Array(expectedIds.count * typedIds.count).fill(-1);
        var pairs = alignment.align(expected.length, typed.length, function (i, j) {
            var key = expectedIds.ids[i] * typedIds.count + typedIds.ids[j];
            if (prices[key] < 0) {
                prices[key] = pairCost(expected[i], typed[j]);
            }
            return prices[key];
        }, GAP);
        var entries = pairs.map(function (pair) {
            var e = pair[0] >= 0 ? expected[pair[0]] : null;
            var t = pair[1] >= 0 ? typed[pair[1]] : null;
            return {
                expected: e ? e.text : null,
                typed: t ? t.text : null,
                kind: !e ? 'extra' : (!t ? 'missing' : classify(e, t)),
                expectedWord: e,
                typedWord: t
            };
        });
        entries = mergeExpectedGroups(mergeTypedGroups(entries));
        var counts = {};
        KINDS.forEach(function (kind) { counts[kind] = 0; });
        var words = entries.map(function (entry) {
            counts[entry.kind]++;
            return { expected: entry.expected, typed: entry.typed, kind: entry.kind };
        });
        var total = words.length - counts.extra;
        var earned = 0;
        words.forEach(function (word) {
            earned += POINTS[word.kind] || 0;
        });
        var points = Math.max(0, earned - EXTRA_PENALTY * counts.extra);
        var percent = total === 0 ? (counts.extra === 0 ? 100 : 0) : points * 100 / total;
        return {
            words: words,
            counts: counts,
            total: total,
            errors: words.length - counts.correct,
            points: points,
            percent: percent,
            passed: percent >= PASS_PERCENT
        };
    }

    // "3 个错误（重音 1，漏词 2）"; "0 个错误" when all is right.
    function summary(result) {
        var parts = KINDS.filter(function (kind) {
            return kind !== 'correct' && result.counts[kind] > 0;
        }).map(function (kind) {
            return LABELS[kind] + ' ' + result.counts[kind];
        });
        return result.errors + ' 个错误' + (parts.length > 0 ? '（' + parts.join('，') + '）' : '');
    }

    return {
        check: check,
        classify: classify,
        summary: summary,
        KINDS: KINDS,
        LABELS: LABELS,
        POINTS: POINTS,
        PASS_PERCENT: PASS_PERCENT
    };
});
