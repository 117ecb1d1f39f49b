/* Start page: receives the reading preferences and the stored values from the native side. */
(function (global) {
    'use strict';

    var state = {};

    function replaceClass(prefix, value) {
        var body = document.body;
        body.className = body.className.split(/\s+/).filter(function (name) {
            return name && name.indexOf(prefix) !== 0;
        }).join(' ');
        body.classList.add(prefix + value);
    }

    // Called natively with the values in this order.
    global.setSet = function (fontSize, theme, translationState, explainState, explainTipState, fontFamily, textAlign) {
        state.preferences = {
            fontSize: fontSize, theme: theme, translationState: translationState, explainState: explainState,
            explainTipState: explainTipState, fontFamily: fontFamily, textAlign: textAlign
        };
        replaceClass('font-', fontSize);
        replaceClass('theme-', theme);
        replaceClass('align-', textAlign);
        document.body.style.fontFamily = fontFamily;
    };

    global.setData = function (key, value) {
        state[key] = value;
    };

    global.setZipDir = function (dir) {
        state.zipDir = dir;
    };

    global.miravelaState = state;

    Miravela.ready(function () {
        var api = Miravela.bridge('WebApi');
        if (api) {
            api.pageLoaded('index');
            api.pageLoaded('online');
        }
    });
})(window);
