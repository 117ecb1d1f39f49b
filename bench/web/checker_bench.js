'use strict';
// The dictation checker on a long sentence: alignment and scoring of a 60-word answer with
// 10 errors of every kind against a 60-word sentence. Prints the median time of one check.
const { performance } = require('node:perf_hooks');
const checker = require('../../web/shared/checker.js');

const input = require('./checker_input.js');

const expected = checker.check(input.sentence, input.answer);
if (input.words !== 60 || input.typed !== 60 || expected.errors !== 10) {
    throw new Error(`bench input drifted: ${input.words} words, ${input.typed} typed, ${expected.errors} errors`);
}

const sentence = input.sentence;
const typed = input.answer;
for (let i = 0; i < 200; i++) {
    checker.check(sentence, typed);
}
const rounds = 400;
const times = [];
for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    checker.check(sentence, typed);
    times.push(performance.now() - start);
}
times.sort((a, b) => a - b);
const median = times[Math.floor(rounds / 2)];
console.log(`dictation check, 60 words against 60 with 10 errors (${checker.summary(expected)})`);
console.log(`median ${median.toFixed(3)} ms per check over ${rounds} checks (goal < 2 ms); ` +
    `fastest ${times[0].toFixed(3)} ms, slowest ${times[rounds - 1].toFixed(3)} ms`);
