/* Desktop window page: shows the current sentence and its translation. */
(function (global) {
    'use strict';

    var state = { lang: '', playState: 'pause', saved: {} };

    // Texts from the main page write an apostrophe as "======" and a double quote as ";;;;;;".
    function decodeText(text) {
        return String(text).split('======').join('\'').split(';;;;;;').join('"');
    }

    function show(id, text) {
        var element = document.getElementById(id);
        if (element) {
            element.textContent = decodeText(text);
        }
    }

    global.paragraph = {
        state: state,
        setLang: function (lang) { state.lang = lang; document.documentElement.lang = lang; },
        saveState: function (key, value) { state.saved[key] = value; },
        setParagraph: function (text) { show('sentence', text); },
        setDictTrans: function (text) { show('translation', text); },
        setFillword: function (text) { show('sentence', text); },
        setChoised: function (text) { show('translation', text); },
        setPlayState: function (playState) { state.playState = playState; }
    };

    Miravela.ready(function () {
        var api = Miravela.bridge('ParagraphApi');
        if (api) {
            api.pageLoaded('paragraph');
        }
    });
})(window);
