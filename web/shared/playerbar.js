/* The reader's player bar: transport, timeline, volume, speed, modes and the options that fold
   into "更多" in narrow windows; it shows the reader's state and hands the learner's presses to
   the reader. Needs a page (QtWebKit, ES2015); Node loads it without one. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(null, require('./readerstate.js'), require('./text.js'));
    } else {
        root.MiravelaPlayerBar = factory(root, root.MiravelaReaderState, root.MiravelaText);
    }
})(this, function (global, readerState, text) {
    'use strict';

    var MODES = readerState.MODES;

    // reader: { state, call(slot, ...), media, togglePlay(), setMode(mode), setVolume(volume),
    // renderControls() }.
    function create(reader) {
        var Miravela = global.Miravela;
        var el = Miravela.el;
        var state = reader.state;

        function button(id, label, title) {
            return el('button', { id: id, type: 'button', className: 'control', title: title || label,
                ariaLabel: title || label }, label);
        }

        function build() {
            return el('footer', { className: 'player' }, [
                el('div', { className: 'transport' }, [button('previous-button', '|◀', '上一句'),
                    button('play-button', '▶', '播放'), button('next-button', '▶|', '下一句')]),
                el('div', { className: 'timeline' }, [el('span', { id: 'elapsed', className: 'time' }, '00:00'),
                    el('input', { id: 'progress', type: 'range', min: 0, max: 99, value: 0, ariaLabel: '进度' }),
                    el('span', { id: 'total', className: 'time' }, '00:00')]),
                el('label', { className: 'volume' }, ['音量', el('input', { id: 'volume', type: 'range', min: 0,
                    max: 100, value: state.volume, ariaLabel: '音量' })]),
                button('speed-button', state.speed.toFixed(2) + '×', '播放速度（Ctrl+↑/↓ 调节，点击恢复 1.00×）'),
                el('div', { className: 'modes', role: 'group', ariaLabel: '模式' }, MODES.map(function (mode) {
                    return button('mode-' + mode, readerState.MODE_LABELS[mode]);
                })),
                el('button', { id: 'more-button', type: 'button', className: 'control', title: '更多选项',
                    ariaHaspopup: 'true', ariaExpanded: 'false', ariaControls: 'player-options' }, '更多'),
                el('div', { id: 'player-options', className: 'options' }, [
                    button('repeat-button', readerState.REPEAT_LABELS.repeat, '播放方式 (r)'),
                    button('translation-button', readerState.TRANSLATION_LABELS.on, '译文'),
                    button('desktop-button', '桌面', '桌面显示 (d)'),
                    button('fullscreen-button', '全屏', '全屏显示（Esc 或双击退出）')
                ])
            ]);
        }

        function bind() {
            var media = reader.media;
            var on = function (id, type, handler) {
                var element = Miravela.byId(id);
                if (element) {
                    element.addEventListener(type, handler);
                }
            };
            on('play-button', 'click', reader.togglePlay);
            on('previous-button', 'click', media.previousSentence);
            on('next-button', 'click', media.nextSentence);
            MODES.forEach(function (mode) {
                on('mode-' + mode, 'click', function () { reader.setMode(mode); });
            });
            on('repeat-button', 'click', media.repeatControl);
            on('translation-button', 'click', media.translateControl);
            on('desktop-button', 'click', media.desktopControl);
            on('fullscreen-button', 'click', function () { reader.call('setVideoFullscreen', 'on'); });
            on('volume', 'input', function (event) { reader.setVolume(event.target.value); });
            on('speed-button', 'click', function () { reader.call('resetSpeed'); });
            on('progress', 'mousedown', function (event) { event.target.dragging = true; });
            on('progress', 'input', function (event) { paintTrack(event.target); });
            on('progress', 'change', function (event) {
                event.target.dragging = false;
                var value = Math.max(0, Math.min(99, parseInt(event.target.value, 10) || 0));
                reader.call('loadPosition', value);
                state.playing = true;
                reader.renderControls();
            });
            bindOptionsMenu();
        }

        // In narrow windows the secondary options fold into "更多"; the menu opens by pointer or
        // keyboard and closes on Escape or when a click or the focus goes elsewhere.
        function bindOptionsMenu() {
            var bar = document.querySelector('.player');
            var more = Miravela.byId('more-button');
            var options = Miravela.byId('player-options');
            if (!bar || !more || !options) {
                return;
            }
            var setOpen = function (open) {
                bar.classList.toggle('options-open', open);
                more.setAttribute('aria-expanded', String(open));
            };
            more.addEventListener('click', function () {
                var open = !bar.classList.contains('options-open');
                setOpen(open);
                var first = options.querySelector('button');
                if (open && first) {
                    first.focus();
                }
            });
            options.addEventListener('keydown', function (event) {
                if (Miravela.keyName(event) === 'Escape') {
                    setOpen(false);
                    more.focus();
                }
            });
            // Tabbing out of the open menu closes it too.
            options.addEventListener('focusout', function () {
                setTimeout(function () {
                    var focused = document.activeElement;
                    if (focused && focused !== document.body && focused !== more && !options.contains(focused)) {
                        setOpen(false);
                    }
                }, 0);
            });
            document.addEventListener('mousedown', function (event) {
                if (event.target !== more && !options.contains(event.target)) {
                    setOpen(false);
                }
            });
        }

        function render() {
            MODES.forEach(function (mode) {
                var modeButton = Miravela.byId('mode-' + mode);
                if (modeButton) {
                    modeButton.classList.toggle('active', state.mode === mode);
                    modeButton.setAttribute('aria-pressed', String(state.mode === mode));
                }
            });
            setText('repeat-button', readerState.REPEAT_LABELS[state.repeat] || readerState.REPEAT_LABELS.repeat);
            setText('translation-button',
                readerState.TRANSLATION_LABELS[state.translation] || readerState.TRANSLATION_LABELS.on);
            setText('play-button', state.playing ? '❙❙' : '▶');
            var play = Miravela.byId('play-button');
            if (play) {
                play.setAttribute('aria-label', state.playing ? '暂停' : '播放');
            }
            var desktop = Miravela.byId('desktop-button');
            if (desktop) {
                desktop.classList.toggle('active', state.desktop);
            }
        }

        function renderProgress() {
            var bar = Miravela.byId('progress');
            if (bar && !bar.dragging) {
                bar.value = String(state.percent);
                paintTrack(bar);
            }
            var total = readerState.durationSeconds(state);
            setText('elapsed', text.formatTime(total * state.percent / 100));
            setText('total', text.formatTime(total));
        }

        // The played part of the track, drawn by the slider's first background.
        function paintTrack(slider) {
            var filled = Math.min(100, 100 * Number(slider.value) / (Number(slider.max) || 100));
            slider.style.backgroundSize = filled + '% 4px, 100% 4px';
        }

        // Writing the same text again would still cost a layout and a paint.
        function setText(id, value) {
            var element = Miravela.byId(id);
            if (element && element.textContent !== value) {
                element.textContent = value;
            }
        }

        function showVolume() {
            var slider = Miravela.byId('volume');
            if (slider) {
                slider.value = String(state.volume);
            }
        }

        function showSpeed() {
            var speedButton = Miravela.byId('speed-button');
            if (speedButton) {
                speedButton.textContent = state.speed.toFixed(2) + '×';
                speedButton.classList.toggle('active', state.speed !== 1);
            }
        }

        return {
            build: build,
            bind: bind,
            render: render,
            renderProgress: renderProgress,
            showVolume: showVolume,
            showSpeed: showSpeed,
            setText: setText,
            button: button
        };
    }

    return { create: create };
});
