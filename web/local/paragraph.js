/* Desktop window page: the current sentence and its translation over any background, and the
   buttons that drive the player through the main page. */
(function (global) {
    'use strict';

    var state = { lang: '', playState: 'pause', saved: {} };

    function show(id, text) {
        var element = Miravela.byId(id);
        if (element) {
            element.textContent = text;
        }
    }

    function call() {
        return Miravela.call.apply(null, ['ParagraphApi'].concat(Array.prototype.slice.call(arguments)));
    }

    global.paragraph = {
        state: state,
        setLang: function (lang) {
            state.lang = lang;
            document.documentElement.lang = lang;
        },
        saveState: function (key, value) { state.saved[key] = value; },
        setParagraph: function (text) { show('sentence', MiravelaText.stripTags(MiravelaText.decodeQuotes(text))); },
        setDictTrans: function (text) { show('translation', MiravelaText.translationText(text)); },
        setFillword: function (text) { show('sentence', MiravelaText.stripTags(MiravelaText.decodeQuotes(text))); },
        setChoised: function (text) { show('translation', MiravelaText.stripTags(MiravelaText.decodeQuotes(text))); },
        // The value names the button to offer next: "play" while paused, "pause" while playing.
        setPlayState: function (playState) {
            state.playState = playState;
            var button = Miravela.byId('play');
            if (button) {
                button.textContent = playState === 'pause' ? '❚❚' : '▶';
                button.title = playState === 'pause' ? '暂停' : '播放';
            }
        }
    };

    Miravela.ready(function () {
        var buttons = document.querySelectorAll('.buttons button');
        for (var i = 0; i < buttons.length; i++) {
            buttons[i].addEventListener('click', function (event) {
                var button = event.currentTarget;
                var buttonState = button.dataset.state || '';
                if (button.id === 'play') {
                    // "play" while playing makes the press pause, "pause" while paused resumes.
                    buttonState = state.playState === 'pause' ? 'play' : 'pause';
                }
                call('paraSetState', button.dataset.type, buttonState);
            });
        }
        var dragging = false;
        Miravela.byId('handle').addEventListener('mousedown', function (event) {
            if (event.button === 0) {
                dragging = true;
                call('setDragState', 'start');
            }
        });
        document.addEventListener('mouseup', function () {
            if (dragging) {
                dragging = false;
                call('setDragState', 'end');
            }
        });
        call('pageLoaded', 'paragraph');
    });
})(window);
