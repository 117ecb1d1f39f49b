/* What the reader knows about the open article and the learner's choices, and what follows from
   it without a page: the choices and their labels, the article's length and start times, which
   words are explained, which words a gap hides, and the printable copy. Runs in QtWebKit (ES2015)
   and Node. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(require('./text.js'), require('./dictation.js'));
    } else {
        root.MiravelaReaderState = factory(root.MiravelaText, root.MiravelaDictation);
    }
})(this, function (text, dictation) {
    'use strict';

    var MODES = ['read', 'dictation', 'fillword'];
    var MODE_LABELS = { read: '阅读', dictation: '听写', fillword: '填空' };
    var REPEATS = ['repeat', 'repeated', 'repeatSen'];
    var REPEAT_LABELS = { repeat: '顺序播放', repeated: '单篇循环', repeatSen: '单句循环' };
    var TRANSLATIONS = ['on', 'tap', 'off'];
    var TRANSLATION_LABELS = { on: '译文：显示', tap: '译文：点击显示', off: '译文：关闭' };
    var LEVELS = ['primary', 'middle', 'senior'];

    function create() {
        return {
            article: null,
            sentences: [],
            current: 0,
            mode: 'read',
            repeat: 'repeat',
            translation: 'on',
            explainState: 'close',
            explainTipState: 'highlight',
            playing: false,
            loading: false,
            percent: 0,
            volume: 80,
            speed: 1,
            // False until the stored volume arrives or the learner sets one: a media event that
            // reaches a freshly loaded page must not store the default over the learner's volume.
            volumeKnown: false,
            desktop: false,
            playTimes: { index: 0, count: 0 },
            // The dictation sentence the learner checked or revealed; -1 for none.
            revealed: -1,
            fillword: null,
            solvedGaps: {},
            finished: false,
            reached: 0,
            source: '',
            zipDir: '',
            preferences: null,
            userInfo: '',
            downloadState: ''
        };
    }

    function isVideo(articleData) {
        var kind = String(articleData.media_kind || articleData.media_type || '').toLowerCase();
        return kind === 'video' || kind === '4' || kind === 'mp4';
    }

    function startTimes(state) {
        return state.sentences.map(function (s) { return s.start; });
    }

    function durationSeconds(state) {
        var article = state.article || {};
        var duration = Number(article.duration_ms) / 1000 || Number(article.duration);
        if (duration > 0) {
            return duration;
        }
        var last = state.sentences[state.sentences.length - 1];
        return last ? (last.end || last.start + 4000) / 1000 : 0;
    }

    // The word with its explanation when the learner's level asks for it, else null.
    function explanationFor(state, word) {
        if (state.explainState === 'close' || !word || !word.level) {
            return null;
        }
        var wanted = LEVELS.indexOf(state.explainState);
        var level = LEVELS.indexOf(word.level);
        return level >= 0 && level >= wanted ? word : null;
    }

    // The words to leave out: those the article marks, else the longest ones, one per five
    // words, at least one.
    function gapsFor(sentence) {
        var words = dictation.words(sentence.es);
        var marked = (sentence.fillwords || []).filter(function (word) { return words.indexOf(word) >= 0; });
        if (marked.length > 0) {
            return marked;
        }
        var count = Math.max(1, Math.floor(words.length / 5));
        return words.map(function (word, position) {
            return { word: word, position: position };
        }).sort(function (a, b) {
            return b.word.length - a.word.length || a.position - b.position;
        }).slice(0, count).map(function (gap) { return gap.word; });
    }

    // In fill-in-the-word a sentence keeps its gap words hidden until its gap is solved.
    function hidesGaps(state, index) {
        return state.mode === 'fillword' && !state.solvedGaps[index];
    }

    function printableHtml(articleData, sentences) {
        var rows = sentences.map(function (s, i) {
            return '<p><b>' + (i + 1) + '.</b> ' + text.escapeHtml(s.es) + '<br><span style="color:#555">' +
                text.escapeHtml(s.zh) + '</span></p>';
        }).join('');
        return '<html><body><h2>' + text.escapeHtml(articleData.title || '') + '</h2>' +
            (articleData.title_cn ? '<h3>' + text.escapeHtml(articleData.title_cn) + '</h3>' : '') + rows +
            '</body></html>';
    }

    return {
        MODES: MODES,
        MODE_LABELS: MODE_LABELS,
        REPEATS: REPEATS,
        REPEAT_LABELS: REPEAT_LABELS,
        TRANSLATIONS: TRANSLATIONS,
        TRANSLATION_LABELS: TRANSLATION_LABELS,
        create: create,
        isVideo: isVideo,
        startTimes: startTimes,
        durationSeconds: durationSeconds,
        explanationFor: explanationFor,
        gapsFor: gapsFor,
        hidesGaps: hidesGaps,
        printableHtml: printableHtml
    };
});
