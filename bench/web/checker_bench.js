'use strict';
// The dictation checker on a long sentence: alignment and scoring of a 60-word answer with
// 10 errors of every kind against a 60-word sentence. Prints the median time of one check.
const { performance } = require('node:perf_hooks');
const checker = require('../../web/shared/checker.js');

const SENTENCE = ('Cuando llegamos a la estación el tren ya había salido y tuvimos que esperar casi ' +
    'una hora en el andén mientras la lluvia caía sobre los tejados y los ' +
    'niños corrían de un lado a otro buscando refugio bajo los árboles del parque que está justo ' +
    'enfrente de la vieja iglesia donde mi abuela se casó hace ya 60 años').split(' ');

// Ten errors: accents, ñ, typos, a wrong word, a dropped and an inserted word.
const answer = SENTENCE.slice();
answer[4] = 'estacion';
answer[13] = 'epserar';
answer[19] = 'anden';
answer[29] = 'ninos';
answer[33] = 'lodo';
answer[40] = 'arboles';
answer[42] = 'jardín';
answer[49] = 'bieja';
answer.splice(55, 1);
answer.splice(24, 0, 'muy');

const expected = checker.check(SENTENCE.join(' '), answer.join(' '));
if (SENTENCE.length !== 60 || answer.length !== 60 || expected.errors !== 10) {
    throw new Error(`bench input drifted: ${SENTENCE.length} words, ${answer.length} typed, ${expected.errors} errors`);
}

const sentence = SENTENCE.join(' ');
const typed = answer.join(' ');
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
