'use strict';
const test = require('node:test');
const assert = require('node:assert');
const recovery = require('../../web/shared/recovery.js');

test('the offer names every article by title and every file with its reason', () => {
    const lines = recovery.describe({
        recoverable: [{ uuid: 'a1', title: 'El mercado', title_cn: '市场' }, { uuid: 'a2', title: 'La siesta' }],
        unreadable: [{ id: 'b1', files: ['b1.bin', 'b1.rar'], reason: '句子文件无法读取' },
            { id: 'c1', files: ['c1.rar'], reason: '没有句子文件，无法恢复' }]
    });
    assert.match(lines.recover, / 2 篇/);
    assert.deepStrictEqual(lines.titles, ['《El mercado》 市场', '《La siesta》']);
    assert.match(lines.remove, / 2 篇/);
    assert.deepStrictEqual(lines.files, ['b1.bin（句子文件无法读取）', 'b1.rar（句子文件无法读取）',
        'c1.rar（没有句子文件，无法恢复）']);
});

test('an empty or broken offer says nothing', () => {
    for (const offer of [{}, null, { recoverable: [], unreadable: [] }]) {
        const lines = recovery.describe(offer);
        assert.strictEqual(lines.recover, '');
        assert.strictEqual(lines.remove, '');
    }
});
