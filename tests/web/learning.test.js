'use strict';
const test = require('node:test');
const assert = require('node:assert');
const learning = require('../../web/shared/learning.js');

const sentences = [
    { start: 0, end: null, es: 'Hola.' },
    { start: 1500, end: 2900, es: '¿Qué tal, señor Muñoz?' },
    { start: 3100, end: null, es: 'Muy bien.' }
];

test('a sentence record ends where the sentence or the next one ends', () => {
    const article = { uuid: 42, title: 'Saludos' };
    assert.deepStrictEqual(learning.sentenceRef(article, sentences, 0, 'https://m/42.mp3'), {
        articleId: '42', index: 0, text: 'Hola.', startMs: 0, endMs: 1500, mediaSource: 'https://m/42.mp3',
        articleTitle: 'Saludos'
    });
    assert.strictEqual(learning.sentenceRef(article, sentences, 1, '').endMs, 2900);
    assert.strictEqual(learning.sentenceRef(article, sentences, 2, '').endMs, 3100 + 6000);
});

test('hints reveal more of each word level by level, accents and ñ included', () => {
    const text = '¿Qué tal, señor Muñoz?';
    assert.deepStrictEqual([1, 2, 3, 4, 5].map((level) => learning.hintText(text, level)), [
        '¿___ ___, _____ _____?',
        '¿Q__ t__, s____ M____?',
        '¿Qu_ ta_, señ__ Muñ__?',
        '¿Qu_ ta_, seño_ Muño_?',
        '¿Qué tal, señor Muñoz?'
    ]);
});

test('the next review is told in days from today', () => {
    const due = (date) => learning.dueText({ inReview: true, dueDate: date }, '2026-03-02');
    assert.strictEqual(due('2026-03-02'), '下次复习：今天（2026-03-02）');
    assert.strictEqual(due('2026-03-03'), '下次复习：明天（2026-03-03）');
    assert.strictEqual(due('2026-03-04'), '下次复习：后天（2026-03-04）');
    assert.strictEqual(due('2026-04-01'), '下次复习：30 天后（2026-04-01）');
    assert.strictEqual(learning.dueText({ inReview: false }, '2026-03-02'), '已掌握，不需要复习');
});

test('practice time counts activity and leaves out long pauses', () => {
    const clock = new learning.ActivityClock(60000);
    [0, 1000, 2000, 30000, 200000, 201500].forEach((ms) => clock.tick(ms));
    // 1 + 1 + 28 seconds, the pause of 170 s not counted, then 1.5 s.
    assert.strictEqual(clock.take(), 31);
    assert.strictEqual(clock.pendingMs, 500);
    clock.tick(202000);
    assert.strictEqual(clock.take(), 1);
});

test('chart bars scale minutes and passed sentences each to their busiest day', () => {
    const bars = learning.chartBars([
        { day: '2026-03-01', minutes: 0, passed: 0 },
        { day: '2026-03-02', minutes: 5, passed: 8 },
        { day: '2026-03-03', minutes: 10, passed: 2 }
    ], 300, 100);
    assert.deepStrictEqual(bars.map((b) => [b.minutesBar.x, b.minutesBar.height, b.minutesBar.y]),
        [[0, 0, 100], [100, 50, 50], [200, 100, 0]]);
    assert.deepStrictEqual(bars.map((b) => [b.passedBar.x, b.passedBar.height]), [[49, 0], [149, 100], [249, 25]]);
    assert.ok(bars.every((b) => b.width === 49));
    const idle = learning.chartBars([{ day: 'd', minutes: 0, passed: 0 }], 30, 10)[0];
    assert.deepStrictEqual([idle.minutesBar.height, idle.passedBar.height], [0, 0]);
});
