'use strict';
const test = require('node:test');
const assert = require('node:assert');
const checker = require('../../web/shared/checker.js');
const alignment = require('../../web/shared/alignment.js');

const LONG = 'Ayer por la tarde fuimos con mis primos al mercado central a comprar fruta fresca';

// sentence, answer, kinds in order (c correct, a accent, n ñ, t typo, w wrong, m missing, x extra),
// score in percent, passed.
const CASES = [
    ['¿Dónde está la estación?', 'dónde Está la estación', 'cccc', 100, true],
    ['¡Qué bonito día!', 'que bonito dia', 'aca', 83.33, false],
    ['El niño tiene sueño', 'el nino tiene sueno', 'cncn', 75, false],
    ['Él dijo que el tren llega tarde', 'el dijo que él tren llega tarde', 'accaccc', 92.86, true],
    ['Tengo tres hermanos y 35 primos', 'tengo 3 hermanos y treinta y cinco primos', 'cccccc', 100, true],
    ['Son las 8 y cuarto', 'son las ocho y quarto', 'cccct', 90, true],
    ['Tengo cinco años', 'tengo 35 años', 'cwc', 66.67, false],
    [LONG, 'Ayer yo por la tarde fuimos con mis primos al mercado central a comprar fruta fresca',
        'cxcccccccccccccc', 98.33, true],
    [LONG, 'Ayer por tarde fuimos con mis primos al mercado central a comprar fruta fresca',
        'ccmcccccccccccc', 93.33, true],
    ['L’hôtel d’en face', 'l\'hôtel d\'en face', 'ccc', 100, true],
    ['«No sé», dijo—y se fue.', '"no se" dijo - y se fue', 'cacccc', 95.83, true],
    ['Vivimos en la ciudad', '', 'mmmm', 0, false],
    ['Hola amigo', 'hola amigo mío de siempre', 'ccxxx', 62.5, false],
    ['Hola', 'hola hola hola hola hola', 'cxxxx', 0, false],
    ['Nos vemos mañana por la mañana', 'nos bemos mañana por la manana', 'ctcccn', 83.33, false],
    ['Es una organización internacional', 'es una organisacion internasional', 'cctt', 75, false],
    ['Me gusta el café', 'me gusta el té', 'cccw', 75, false],
    ['Va a su casa', 'va su casa', 'cmcc', 75, false],
    ['Un sí rotundo', 'un si rotundo', 'cac', 91.67, true]
];

const LETTERS = { correct: 'c', accent: 'a', enye: 'n', typo: 't', wrong: 'w', missing: 'm', extra: 'x' };

for (const [sentence, answer, kinds, percent, passed] of CASES) {
    test(`"${answer}" for "${sentence}"`, () => {
        const result = checker.check(sentence, answer);
        assert.strictEqual(result.words.map((w) => LETTERS[w.kind]).join(''), kinds);
        assert.strictEqual(Math.round(result.percent * 100) / 100, percent);
        assert.strictEqual(result.passed, passed);
    });
}

test('an inserted word early in a long sentence leaves every later word correct', () => {
    const result = checker.check(LONG, 'Ayer yo por la tarde fuimos con mis primos al mercado central a comprar fruta fresca');
    assert.deepStrictEqual(result.words[1], { expected: null, typed: 'yo', kind: 'extra' });
    assert.strictEqual(result.counts.correct, 15);
});

test('words keep what the learner wrote and what the sentence says', () => {
    const result = checker.check('Tengo 35 años y él 3', 'tengo treinta y cinco anos y el tres');
    assert.deepStrictEqual(result.words, [
        { expected: 'Tengo', typed: 'tengo', kind: 'correct' },
        { expected: '35', typed: 'treinta y cinco', kind: 'correct' },
        { expected: 'años', typed: 'anos', kind: 'enye' },
        { expected: 'y', typed: 'y', kind: 'correct' },
        { expected: 'él', typed: 'el', kind: 'accent' },
        { expected: '3', typed: 'tres', kind: 'correct' }
    ]);
});

test('the summary counts errors by kind', () => {
    assert.strictEqual(checker.summary(checker.check('Va a su casa', 'va su casa')), '1 个错误（漏词 1）');
    assert.strictEqual(checker.summary(checker.check('El niño come pan', 'el nino come pan pan')),
        '2 个错误（ñ 1，多词 1）');
    assert.strictEqual(checker.summary(checker.check('Hola', '¡Hola!')), '0 个错误');
});

test('a typo needs a word of three letters or more and allows two edits from ten letters on', () => {
    const kind = (sentence, answer) => checker.check(sentence, answer).words[0].kind;
    assert.strictEqual(kind('mi', 'me'), 'wrong');
    assert.strictEqual(kind('sol', 'sal'), 'typo');
    assert.strictEqual(kind('mercadito', 'mercadote'), 'wrong');
    assert.strictEqual(kind('naturaleza', 'naturalesa'), 'typo');
    assert.strictEqual(kind('naturaleza', 'naturalessa'), 'typo');
    assert.strictEqual(kind('naturaleza', 'natualessa'), 'wrong');
    assert.strictEqual(kind('que', 'qeu'), 'typo');
});

test('numbers from 0 to 100 match in digits or words, larger ones only as written', () => {
    const kinds = (sentence, answer) => checker.check(sentence, answer).words.map((w) => w.kind).join(' ');
    assert.strictEqual(kinds('0 1 16 21 100', 'cero uno dieciseis veintiún cien'), 'correct correct correct correct correct');
    assert.strictEqual(kinds('un libro', '1 libro'), 'correct correct');
    assert.strictEqual(kinds('dieciséis', 'dieciseis'), 'accent');
    assert.strictEqual(kinds('2024', '2024'), 'correct');
    assert.strictEqual(kinds('101', 'ciento uno'), 'wrong extra');
});

test('the same input always gives the same alignment', () => {
    const first = JSON.stringify(checker.check('la la la casa', 'la casa la'));
    for (let i = 0; i < 5; i++) {
        assert.strictEqual(JSON.stringify(checker.check('la la la casa', 'la casa la')), first);
    }
});

test('edit distance counts a swap of neighbours as one edit', () => {
    assert.strictEqual(alignment.editDistance('', 'abc'), 3);
    assert.strictEqual(alignment.editDistance('casa', 'cosa'), 1);
    assert.strictEqual(alignment.editDistance('casa', 'csaa'), 1);
    assert.strictEqual(alignment.editDistance('kitten', 'sitting'), 3);
    assert.strictEqual(alignment.editDistance('a'.repeat(40), 'b'.repeat(45)), 45);
});
