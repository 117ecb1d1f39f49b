/* The page objects the native side calls into the reader: media (the player's events and the
   player keys), article (sentence and dictation positions), setSet (the learner's display
   preferences), setData (stored values) and setZipDir. Needs a page (QtWebKit, ES2015); Node
   loads it without one. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(null, require('./readerstate.js'));
    } else {
        root.MiravelaReaderBridge = factory(root, root.MiravelaReaderState);
    }
})(this, function (global, readerState) {
    'use strict';

    var MODES = readerState.MODES;
    var REPEATS = readerState.REPEATS;
    var TRANSLATIONS = readerState.TRANSLATIONS;

    // reader: the reader's state, hooks, bridge call, parts (list, bar, dictation, gaps) and
    // actions (reader.js).
    function create(reader) {
        var Miravela = global.Miravela;
        var state = reader.state;
        var call = reader.call;

        var media = {
            play: function (position) {
                call('setClickState', 'false');
                call('play', Number(position) || 0);
                state.playing = true;
                reader.renderControls();
            },
            pause: function () {
                call('pause');
                state.playing = false;
                reader.renderControls();
            },
            next: function () { reader.hooks.nextArticle(); },
            pre: function () { reader.hooks.previousArticle(); },
            nextSentence: function () { reader.jumpTo(Math.min(state.sentences.length - 1, state.current + 1)); },
            previousSentence: function () { reader.jumpTo(Math.max(0, state.current - 1)); },
            highlight: function (index) {
                var value = parseInt(index, 10);
                state.current = isNaN(value) ? 0 : value;
                reader.markCurrent();
                reader.pushToDesktop();
            },
            // The player keys changed volume or speed: the player bar follows.
            showVolume: reader.showVolume,
            showSpeed: reader.showSpeed,
            setPlaying: function (percent) {
                state.percent = Math.max(0, Math.min(100, parseInt(percent, 10) || 0));
                reader.bar.renderProgress();
            },
            setFillwordState: function () {
                global.MiravelaPractice.sentenceEnded();
                state.playing = false;
                reader.gaps.show();
                reader.renderControls();
            },
            loadingStart: function () { state.loading = true; reader.renderControls(); },
            loadingEnd: function () {
                state.loading = false;
                if (state.volumeKnown) {
                    reader.setVolume(state.volume);
                }
                reader.renderControls();
            },
            bufferingStart: function () { state.loading = true; reader.renderControls(); },
            bufferingEnd: function () { state.loading = false; reader.renderControls(); },
            playEnd: function () {
                state.playing = false;
                state.percent = 100;
                reader.bar.renderProgress();
                reader.renderControls();
                if (state.repeat === 'repeated') {
                    media.play(0);
                } else if (state.repeat === 'repeat') {
                    reader.hooks.nextArticle();
                } else if (state.repeat === 'repeatSen' && state.sentences.length > 0) {
                    // The last sentence has no next start to loop at: its loop comes round here.
                    reader.jumpTo(Math.max(0, Math.min(state.current, state.sentences.length - 1)));
                }
            },
            // Told after the player resumed by itself (reading chosen while paused).
            updatePlayState: function () {
                state.playing = true;
                reader.renderControls();
            },
            translateControl: function () {
                var next = (TRANSLATIONS.indexOf(state.translation) + 1) % TRANSLATIONS.length;
                reader.setTranslation(TRANSLATIONS[next], true);
            },
            repeatControl: function () {
                reader.setRepeat(REPEATS[(REPEATS.indexOf(state.repeat) + 1) % REPEATS.length]);
            },
            modeControl: function () {
                reader.setMode(MODES[(MODES.indexOf(state.mode) + 1) % MODES.length]);
            },
            desktopControl: function () { reader.setDesktop(!state.desktop); },
            // The rectangle reserved for the video, in the view's coordinates: "left,top,width,height".
            showVideoFrame: function () {
                var area = Miravela.byId('video-area');
                if (!area || area.hidden) {
                    return '';
                }
                var box = area.getBoundingClientRect();
                return [Math.round(box.left), Math.round(box.top), Math.round(box.width), Math.round(box.height)].join(',');
            },
            hideVideoFrame: function () {
                var area = Miravela.byId('video-area');
                if (area) {
                    area.hidden = true;
                }
            }
        };

        var article = {
            initIndex: function (index) {
                state.current = parseInt(index, 10) || 0;
                reader.markCurrent();
                reader.pushToDesktop();
            },
            initDictation: function (index) {
                var value = parseInt(index, 10) || 0;
                state.playTimes = { index: value, count: 0 };
                state.current = value;
                reader.markCurrent();
                reader.dictation.render();
            },
            setPlayTimes: function (index, count) {
                global.MiravelaPractice.sentenceEnded();
                var previous = state.playTimes;
                state.playTimes = { index: parseInt(index, 10) || 0, count: parseInt(count, 10) || 0 };
                if (state.playTimes.count === 0 && previous.index === state.playTimes.index && previous.count > 0) {
                    state.playTimes.finished = previous.count + 1;
                }
                state.current = state.playTimes.index;
                reader.markCurrent();
                if (state.playTimes.count === 0) {
                    state.playing = false;
                }
                reader.renderControls();
            },
            setHideDisplayTipIndex: function (index) {
                var item = reader.list.item(parseInt(index, 10));
                if (item) {
                    item.classList.toggle('revealed');
                }
            },
            paragraphFillwordSuccess: function () { reader.gaps.solve(); }
        };

        function setSet(fontSize, theme, translationState, explainState, explainTipState, fontFamily, textAlign) {
            state.preferences = {
                fontSize: fontSize, theme: theme, translationState: translationState, explainState: explainState,
                explainTipState: explainTipState, fontFamily: fontFamily, textAlign: textAlign
            };
            var body = document.body;
            body.className = body.className.split(/\s+/).filter(function (name) {
                return name && !/^(font|theme|align)-/.test(name);
            }).join(' ');
            body.classList.add('font-' + fontSize, 'theme-' + theme, 'align-' + textAlign);
            body.style.setProperty('--article-font', '"' + String(fontFamily || 'Helvetica Neue').replace(/"/g, '') + '"');
            state.explainState = explainState;
            state.explainTipState = explainTipState;
            reader.setTranslation(translationState, false);
            reader.renderSentences();
        }

        function setData(key, value) {
            if (key === 'volume') {
                state.volume = Math.max(0, Math.min(100, parseInt(value, 10) || 0));
                state.volumeKnown = true;
                reader.bar.showVolume();
            } else if (key === 'repeatState') {
                if (REPEATS.indexOf(value) >= 0) {
                    state.repeat = value;
                    call('setState', 'repeat', value);
                }
                reader.renderControls();
            } else if (key === 'mode') {
                if (value !== state.mode) {
                    reader.setMode(value);
                }
            } else if (key === 'userInfo') {
                state.userInfo = value;
            } else if (key === 'downloadState') {
                state.downloadState = value;
            }
        }

        function setZipDir(dir) {
            state.zipDir = dir;
        }

        return { media: media, article: article, setSet: setSet, setData: setData, setZipDir: setZipDir };
    }

    return { create: create };
});
