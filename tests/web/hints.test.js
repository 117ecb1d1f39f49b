'use strict';
const test = require('node:test');
const assert = require('node:assert');
const checker = require('../../web/shared/checker.js');
const hints = require('../../web/shared/hints.js');

const SENTENCE = '¿Dónde está la estación de tren?';
const ANSWER = 'donde la estasion del tren';

// level, what it shows, its marks, the score left (percent, rounded), passed. Unhinted the answer
// scores (0.75 + 0 + 1 + 0.5 + 0 + 1) / 6 = 54.17 %.
const LEVELS = [
    [1, '共 6 个词，4 个错误', [], 49.17, false],
    [2, 'donde ＿ la estasion del tren', ['error', 'error', 'ok', 'error', 'error', 'ok'], 44.17, false],
    [3, 'donde e… la estasion d… tren', ['error', 'letter', 'ok', 'error', 'letter', 'ok'], 34.17, false],
    [4, '_____ e___ la ________ d_ tren', ['slot', 'slot', 'ok', 'slot', 'slot', 'ok'], 19.17, false],
    [5, SENTENCE, ['ok', 'ok', 'ok', 'ok', 'ok', 'ok'], 0, false]
];

for (const [level, text, marks, percent, passed] of LEVELS) {
    test(`hint ${level}`, () => {
        const result = checker.check(SENTENCE, ANSWER);
        const shown = hints.hint(level, result, SENTENCE);
        assert.strictEqual(hints.text(shown), text);
        assert.deepStrictEqual(shown.items.map((item) => item.mark), marks);
        const score = hints.scoreWithHints(result, level);
        assert.strictEqual(Math.round(score.percent * 100) / 100, percent);
        assert.strictEqual(score.passed, passed);
    });
}

test('a right answer passes after the first hint, not after the third', () => {
    const result = checker.check('Hola amigo', 'hola amigo');
    assert.strictEqual(hints.scoreWithHints(result, 0).percent, 100);
    assert.strictEqual(hints.scoreWithHints(result, 1).passed, true);
    assert.strictEqual(hints.scoreWithHints(result, 3).passed, false);
});

test('slots keep apostrophes and extra words drop out of the sentence-shaped hints', () => {
    const result = checker.check('L’agua d’oro', 'la agua');
    assert.strictEqual(hints.text(hints.hint(4, result, 'L’agua d’oro')), 'L’____ d’___');
    assert.strictEqual(hints.text(hints.hint(3, result, 'L’agua d’oro')), 'L… d…');
});

// from, letter slots on, next.
const STEPS = [[0, true, 1], [1, true, 2], [3, true, 4], [3, false, 5], [4, true, 5], [5, true, 5], [5, false, 5]];

for (const [from, letterSlots, next] of STEPS) {
    test(`Tab from hint ${from} with letter slots ${letterSlots ? 'on' : 'off'} leads to ${next}`, () => {
        assert.strictEqual(hints.nextLevel(from, letterSlots), next);
    });
}
