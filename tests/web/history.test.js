'use strict';
const test = require('node:test');
const assert = require('node:assert');
const history = require('../../web/shared/history.js');

const day = (text, hour) => new Date(text + 'T' + String(hour).padStart(2, '0') + ':00:00').getTime();

test('visits of one article on one day become one entry that keeps the furthest point', () => {
    let list = [];
    list = history.record(list, { uuid: 'a', title: 'El mercado', mode: 'read', reached: 5, total: 10, time: day('2026-12-10', 9) });
    list = history.record(list, { uuid: 'b', title: 'La siesta', mode: 'dictation', reached: 2, total: 8, time: day('2026-12-10', 10) });
    list = history.record(list, { uuid: 'a', mode: 'fillword', reached: 3, total: 10, time: day('2026-12-10', 11) });
    list = history.record(list, { uuid: 'a', title: 'El mercado', mode: 'read', reached: 1, total: 10, local: true, time: day('2026-12-11', 8) });
    list = history.record(list, { title: 'no id', time: day('2026-12-11', 9) });
    assert.deepStrictEqual(list.map((e) => [e.uuid, e.mode, e.reached, e.title]), [
        ['a', 'read', 1, 'El mercado'], ['a', 'fillword', 5, 'El mercado'], ['b', 'dictation', 2, 'La siesta']]);
});

test('days newest first, labelled today and yesterday', () => {
    const now = day('2026-12-12', 20);
    const list = [
        { uuid: 'old', time: day('2026-12-01', 9) },
        { uuid: 'today-early', time: day('2026-12-12', 8) },
        { uuid: 'yesterday', time: day('2026-12-11', 23) },
        { uuid: 'today-late', time: day('2026-12-12', 19) }];
    const days = history.byDay(list, now);
    assert.deepStrictEqual(days.map((d) => d.label), ['今天', '昨天', '2026-12-01']);
    assert.deepStrictEqual(days[0].entries.map((e) => e.uuid), ['today-late', 'today-early']);
});

test('how far the learner got reads in words', () => {
    const cases = [
        [{ mode: 'dictation', reached: 3, total: 12 }, '听写 · 学到第 3/12 句'],
        [{ mode: 'fillword', reached: 12, total: 12, local: true }, '填空 · 已学完 · 本地'],
        [{ mode: 'unknown', reached: 0, total: 0 }, '阅读']];
    for (const [entry, text] of cases) {
        assert.strictEqual(history.describe(entry), text);
    }
});
