'use strict';
const test = require('node:test');
const assert = require('node:assert');
const text = require('../../web/shared/text.js');

test('time formatting', () => {
    const cases = [[0, '00:00'], [75, '01:15'], [59.9, '00:59'], [3723, '1:02:03'], [-4, '00:00'], ['x', '00:00']];
    for (const [seconds, shown] of cases) {
        assert.strictEqual(text.formatTime(seconds), shown, String(seconds));
    }
});

test('quote encoding round trip', () => {
    const sentence = 'L\'été "chaud"';
    assert.strictEqual(text.encodeQuotes(sentence), 'L======été ;;;;;;chaud;;;;;;');
    assert.strictEqual(text.decodeQuotes(text.encodeQuotes(sentence)), sentence);
});

test('translation text from JSON or plain text', () => {
    assert.strictEqual(text.translationText('{"chinese":"<i>你好</i>"}'), '你好');
    assert.strictEqual(text.translationText('<p>hola</p>'), 'hola');
    assert.strictEqual(text.translationText('{"english":"hi"}'), '');
    assert.strictEqual(text.translationText('他说======好'), '他说\'好');
});

test('sentence data parsing keeps usable sentences in time order', () => {
    const data = JSON.stringify({ sentences: [
        { start: 4200, es: 'Dos', zh: '二' },
        { start: 0, es: 'Uno', zh: '一', words: [{ word: 'Uno', level: 'primary', explain: '一' }] },
        { start: 'x', es: 'Roto' },
        { start: 9100, es: '' }
    ] });
    const sentences = text.parseSentences(data);
    assert.deepStrictEqual(sentences.map((s) => s.start), [0, 4200]);
    assert.strictEqual(sentences[0].words.length, 1);
    assert.deepStrictEqual(text.parseSentences('not json'), []);
    assert.strictEqual(text.parseSentences([{ start: 10, text: 'Hola', translation: '你好' }])[0].zh, '你好');
});

test('html escaping', () => {
    assert.strictEqual(text.escapeHtml('<a href="x">\'&'), '&lt;a href=&quot;x&quot;&gt;&#39;&amp;');
});
