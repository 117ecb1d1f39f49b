/* The words of a Spanish sentence as a dictation compares them: what counts (letters, digits,
   apostrophes inside a word) and what never does (case, punctuation, quotes, dashes, spacing).
   Numbers from 0 to 100 are read the same whether written in digits or in words.
   Runs in QtWebKit (ES2015) and Node. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        root.MiravelaSpanishWords = factory();
    }
})(this, function () {
    'use strict';

    var LETTERS = 'A-Za-z0-9\u00AA\u00B5\u00BA\u00C0-\u00D6\u00D8-\u00F6\u00F8-\u024F\u0300-\u036F\u1E00-\u1EFF';
    // Straight, curly and look-alike apostrophes: one word as long as letters stand on both sides.
    var APOSTROPHES = '\'\u2019\u2018\u02BC`\u00B4\u2032';
    var WORD = new RegExp('[' + LETTERS + ']+(?:[' + APOSTROPHES + '][' + LETTERS + ']+)*', 'g');
    var ANY_APOSTROPHE = new RegExp('[' + APOSTROPHES + ']', 'g');

    var ACCENTS = {
        'á': 'a', 'à': 'a', 'â': 'a', 'ä': 'a', 'é': 'e', 'è': 'e', 'ê': 'e', 'ë': 'e',
        'í': 'i', 'ì': 'i', 'î': 'i', 'ï': 'i', 'ó': 'o', 'ò': 'o', 'ô': 'o', 'ö': 'o',
        'ú': 'u', 'ù': 'u', 'û': 'u', 'ü': 'u'
    };

    var UNITS = ['cero', 'uno', 'dos', 'tres', 'cuatro', 'cinco', 'seis', 'siete', 'ocho', 'nueve', 'diez',
        'once', 'doce', 'trece', 'catorce', 'quince', 'dieciséis', 'diecisiete', 'dieciocho', 'diecinueve',
        'veinte', 'veintiuno', 'veintidós', 'veintitrés', 'veinticuatro', 'veinticinco', 'veintiséis',
        'veintisiete', 'veintiocho', 'veintinueve'];
    var TENS = { 3: 'treinta', 4: 'cuarenta', 5: 'cincuenta', 6: 'sesenta', 7: 'setenta', 8: 'ochenta', 9: 'noventa' };
    // Forms a number takes before a noun or in a compound; each counts as the number itself.
    var OTHER_FORMS = { uno: ['un', 'una'], veintiuno: ['veintiún', 'veintiuna'], cien: ['ciento'] };

    // 0–100 in Spanish words, as the parts a speaker says: 35 → ["treinta", "y", "cinco"].
    function numberWords(value) {
        if (value < 30) {
            return [UNITS[value]];
        }
        if (value === 100) {
            return ['cien'];
        }
        var tens = TENS[Math.floor(value / 10)];
        return value % 10 === 0 ? [tens] : [tens, 'y', UNITS[value % 10]];
    }

    var COMBINING = /[\u0300-\u036F]/;
    var ACCENTED = /[àáâäèéêëìíîïòóôöùúûü]/g;

    function lowerCase(text) {
        var composed = COMBINING.test(text) && typeof text.normalize === 'function' ? text.normalize('NFC') : text;
        return composed.toLowerCase().replace(ANY_APOSTROPHE, '\'');
    }

    var HAS_ACCENT = /[àáâäèéêëìíîïòóôöùúûü]/;

    function withoutAccents(text) {
        return HAS_ACCENT.test(text) ? text.replace(ACCENTED, function (c) { return ACCENTS[c]; }) : text;
    }

    // One compared word. text: as written; forms: its lower-case spellings (more than one only for
    // numbers); plain: without accents; bare: without accents and with n for ñ; letters: how many
    // letters it has. A word that stands
    // for part of a number written in digits carries the digits as source and a group shared by
    // its parts.
    function makeWord(text, source, group) {
        var form = lowerCase(text);
        var forms = OTHER_FORMS.hasOwnProperty(form) ? [form].concat(OTHER_FORMS[form]) : [form];
        var plain = forms.map(withoutAccents);
        var bare = plain.map(function (p) { return p.indexOf('ñ') < 0 ? p : p.replace(/ñ/g, 'n'); });
        return {
            text: text,
            source: source,
            group: group,
            fromDigits: group >= 0,
            forms: forms,
            plain: plain,
            bare: bare,
            letters: bare[0].indexOf('\'') < 0 ? bare[0].length : bare[0].replace(/'/g, '').length
        };
    }

    // The words of a text in order. Digits from 0 to 100 become the Spanish words said for them,
    // grouped, so that "35" and "treinta y cinco" compare word by word.
    function words(text) {
        var found = String(text || '').match(WORD) || [];
        var result = [];
        var group = 0;
        found.forEach(function (token) {
            if (/^[0-9]+$/.test(token) && Number(token) <= 100) {
                numberWords(Number(token)).forEach(function (part) {
                    result.push(makeWord(part, token, group));
                });
                group++;
            } else {
                result.push(makeWord(token, token, -1));
            }
        });
        return result;
    }

    // Letters only, for counting: a word's length as a learner types it.
    function letterCount(word) {
        return withoutAccents(lowerCase(word)).replace(/'/g, '').length;
    }

    return {
        words: words,
        lowerCase: lowerCase,
        withoutAccents: withoutAccents,
        numberWords: numberWords,
        letterCount: letterCount
    };
});
