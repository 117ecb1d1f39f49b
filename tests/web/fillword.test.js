'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fillword = require('../../web/shared/fillword.js');

test('gap words are hidden, punctuation and other words kept', () => {
    const cases = [
        ['¿Dónde está el mercado?', ['mercado'], '¿Dónde está el ____?'],
        ['El mercado abre, el mercado cierra.', ['mercado'], 'El ____ abre, el mercado cierra.'],
        ['El mercado abre, el mercado cierra.', ['mercado', 'mercado'], 'El ____ abre, el ____ cierra.'],
        ['«Hola», dijo Ana.', ['Hola', 'Ana'], '«____», dijo ____.'],
        ['Sin huecos.', [], 'Sin huecos.'],
        ['Palabra  con   espacios', ['con'], 'Palabra  ____   espacios']
    ];
    for (const [text, gaps, shown] of cases) {
        assert.strictEqual(fillword.masked(text, gaps), shown, text);
    }
});

test('hints go from the first letter to the whole word', () => {
    assert.strictEqual(fillword.hint('mercado', 0), '');
    assert.strictEqual(fillword.hint('mercado', 1), 'm…');
    assert.strictEqual(fillword.hint('mercado', 2), 'mercado');
    assert.strictEqual(fillword.hint('', 1), '');
    assert.strictEqual(fillword.hintLabel(0), '提示');
    assert.strictEqual(fillword.hintLabel(1), '显示答案');
});
