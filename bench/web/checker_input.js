/* The input of the dictation checker benchmarks: a 60-word sentence and an answer with 10 errors
   (accents, ñ, typos, a wrong word, a dropped and an inserted word). Loaded by Node and by the page
   benchmark. */
(function (root) {
    'use strict';
    var words = ('Cuando llegamos a la estación el tren ya había salido y tuvimos que esperar casi ' +
        'una hora en el andén mientras la lluvia caía sobre los tejados y los ' +
        'niños corrían de un lado a otro buscando refugio bajo los árboles del parque que está justo ' +
        'enfrente de la vieja iglesia donde mi abuela se casó hace ya 60 años').split(' ');
    var answer = words.slice();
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
    var input = { sentence: words.join(' '), answer: answer.join(' '), words: words.length, typed: answer.length };
    if (typeof module === 'object' && module.exports) {
        module.exports = input;
    } else {
        root.CheckerBenchInput = input;
    }
})(this);
