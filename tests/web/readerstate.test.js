'use strict';
const test = require('node:test');
const assert = require('node:assert');
const reader = require('../../web/shared/readerstate.js');

test('fill-in-the-word leaves out the marked words, else the longest, one per five words', () => {
    const cases = [
        [{ es: 'El mercado abre temprano.', fillwords: ['mercado'] }, ['mercado']],
        // A marked word the sentence does not hold is ignored.
        [{ es: 'El mercado abre temprano.', fillwords: ['tienda'] }, ['temprano']],
        [{ es: 'Sí.' }, ['Sí']],
        [{ es: 'Vamos a la playa con mis amigos el sábado por la tarde.' }, ['amigos', 'sábado']],
        // Equal lengths: the earlier word first.
        [{ es: 'casa mesa silla lápiz gato perro' }, ['silla']]
    ];
    for (const [sentence, gaps] of cases) {
        assert.deepStrictEqual(reader.gapsFor(sentence), gaps, sentence.es);
    }
});

test('a word is explained from the learner\'s level up, never when explanations are off', () => {
    const word = { word: 'mercado', level: 'middle', explain: '市场' };
    const cases = [
        ['close', word, null],
        ['primary', word, word],
        ['middle', word, word],
        ['senior', word, null],
        ['primary', { word: 'sin nivel' }, null],
        ['primary', { word: 'raro', level: 'unknown' }, null]
    ];
    for (const [explainState, candidate, shown] of cases) {
        assert.strictEqual(reader.explanationFor({ explainState: explainState }, candidate), shown,
            explainState + ' ' + candidate.word);
    }
});

test('the length comes from the article, else from its last sentence', () => {
    const sentences = [{ start: 0, end: 4000 }, { start: 4000 }];
    const cases = [
        [{ duration_ms: 61500 }, sentences, 61.5],
        [{ duration: 30 }, sentences, 30],
        [{}, sentences, 8],
        [{}, [{ start: 0, end: 2500 }], 2.5],
        [{}, [], 0]
    ];
    for (const [article, list, seconds] of cases) {
        assert.strictEqual(reader.durationSeconds({ article: article, sentences: list }), seconds,
            JSON.stringify(article));
    }
});

test('the printable copy escapes every text it shows', () => {
    const html = reader.printableHtml({ title: 'A <b>&', title_cn: '"标题"' },
        [{ es: '<script>x</script>', zh: 'a & b' }]);
    assert.ok(!html.includes('<script>'), html);
    assert.ok(html.includes('&lt;script&gt;x&lt;/script&gt;'), html);
    assert.ok(html.includes('<h2>A &lt;b&gt;&amp;</h2>'), html);
    assert.ok(html.includes('<h3>&quot;标题&quot;</h3>'), html);
    assert.ok(html.includes('a &amp; b'), html);
});

test('video is told from the article\'s media kind', () => {
    const cases = [['video', true], ['4', true], ['MP4', true], ['audio', false], ['', false]];
    for (const [kind, video] of cases) {
        assert.strictEqual(reader.isVideo({ media_kind: kind }), video, kind);
    }
    assert.strictEqual(reader.isVideo({ media_type: 'mp4' }), true);
});
