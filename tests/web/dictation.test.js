'use strict';
const test = require('node:test');
const assert = require('node:assert');
const dictation = require('../../web/shared/dictation.js');

function statuses(sentence, answer) {
    return dictation.compare(sentence, answer).words.map((w) => w.status);
}

test('case, punctuation and inverted marks do not count', () => {
    const result = dictation.compare('¿Dónde está la estación?', 'dónde Está la estación');
    assert.strictEqual(result.correct, true);
    assert.strictEqual(result.score, 1);
});

test('accents and ñ are marked but nearly right', () => {
    const result = dictation.compare('El niño está aquí.', 'el nino esta aqui');
    assert.deepStrictEqual(result.words.map((w) => w.status), ['ok', 'accent', 'accent', 'accent']);
    assert.strictEqual(result.correct, false);
    assert.strictEqual(result.score, (1 + 3 * 0.5) / 4);
});

test('a missing word leaves the rest aligned', () => {
    assert.deepStrictEqual(statuses('Mañana vamos a la playa', 'Mañana vamos la playa'),
        ['ok', 'ok', 'missing', 'ok', 'ok']);
});

test('an extra word is marked extra', () => {
    assert.deepStrictEqual(statuses('Tengo hambre', 'Yo tengo hambre'), ['extra', 'ok', 'ok']);
});

test('a wrong word is paired with its place', () => {
    const result = dictation.compare('Me gusta el café', 'Me gusta el té');
    assert.deepStrictEqual(result.words[3], { expected: 'café', typed: 'té', status: 'wrong' });
});

test('an empty answer marks every word missing', () => {
    assert.deepStrictEqual(statuses('¡Hola, amigo!', ''), ['missing', 'missing']);
    assert.strictEqual(dictation.compare('', '').correct, true);
});

test('words split at Spanish punctuation and apostrophes are unified', () => {
    assert.deepStrictEqual(dictation.words('«Sí», dijo—¿vienes?'), ['Sí', 'dijo', 'vienes']);
    assert.deepStrictEqual(dictation.words('rock’n’roll'), ['rock\'n\'roll']);
});
