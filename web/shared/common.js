/* Helpers shared by every page. ES2015 without modules: QtWebKit runs these files. */
(function (global) {
    'use strict';

    // Record texts travel base64-encoded from UTF-8.
    function decodeBase64Utf8(text) {
        var binary = global.atob(text);
        var bytes = [];
        for (var i = 0; i < binary.length; i++) {
            bytes.push('%' + ('0' + binary.charCodeAt(i).toString(16)).slice(-2));
        }
        return decodeURIComponent(bytes.join(''));
    }

    function encodeBase64Utf8(text) {
        return global.btoa(unescape(encodeURIComponent(text)));
    }

    function ready(callback) {
        if (document.readyState === 'loading') {
            document.addEventListener('DOMContentLoaded', callback);
        } else {
            callback();
        }
    }

    // The native bridge object of this page, or null when the page runs in a plain browser.
    function bridge(name) {
        return global[name] || null;
    }

    // Calls a bridge slot when the bridge is there; pages stay usable in a plain browser.
    function call(name, slot) {
        var api = bridge(name);
        if (!api || typeof api[slot] !== 'function') {
            return undefined;
        }
        return api[slot].apply(api, Array.prototype.slice.call(arguments, 2));
    }

    // el('div', {className: 'x', onclick: f}, [children or text])
    function el(tag, properties, children) {
        var element = document.createElement(tag);
        Object.keys(properties || {}).forEach(function (key) {
            if (key === 'dataset') {
                Object.keys(properties.dataset).forEach(function (name) {
                    element.dataset[name] = properties.dataset[name];
                });
            } else if (key.indexOf('aria') === 0 || key === 'role' || key === 'for') {
                element.setAttribute(key === 'for' ? 'for' : key.replace(/[A-Z]/g, function (c) {
                    return '-' + c.toLowerCase();
                }), properties[key]);
            } else {
                element[key] = properties[key];
            }
        });
        [].concat(children === undefined ? [] : children).forEach(function (child) {
            if (child === null || child === undefined) {
                return;
            }
            element.appendChild(typeof child === 'string' ? document.createTextNode(child) : child);
        });
        return element;
    }

    function clear(element) {
        while (element.firstChild) {
            element.removeChild(element.firstChild);
        }
        return element;
    }

    function byId(id) {
        return document.getElementById(id);
    }

    // A quiet message at the bottom of the window.
    var toastTimer = null;
    function toast(message) {
        var box = byId('toast');
        if (!box) {
            box = el('div', { id: 'toast', className: 'toast', role: 'status' });
            document.body.appendChild(box);
        }
        box.textContent = message;
        box.classList.add('visible');
        clearTimeout(toastTimer);
        toastTimer = setTimeout(function () {
            box.classList.remove('visible');
        }, 2600);
    }

    // The page's web engine leaves KeyboardEvent.key unset for many keys (letters, Enter), and older
    // engines use names such as "Left" or "Spacebar"; every key handler reads names through here.
    var KEY_CODES = { 8: 'Backspace', 9: 'Tab', 13: 'Enter', 27: 'Escape', 32: ' ', 33: 'PageUp', 34: 'PageDown',
        35: 'End', 36: 'Home', 37: 'ArrowLeft', 38: 'ArrowUp', 39: 'ArrowRight', 40: 'ArrowDown', 46: 'Delete' };
    var OLD_NAMES = { Left: 'ArrowLeft', Right: 'ArrowRight', Up: 'ArrowUp', Down: 'ArrowDown', Esc: 'Escape',
        Spacebar: ' ' };

    function keyName(event) {
        var key = event.key;
        if (typeof key === 'string' && key !== '' && key !== 'Unidentified') {
            return OLD_NAMES[key] || key;
        }
        var code = event.keyCode || event.which || 0;
        if (KEY_CODES[code]) {
            return KEY_CODES[code];
        }
        if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
            var character = String.fromCharCode(code);
            return event.shiftKey ? character : character.toLowerCase();
        }
        return '';
    }

    // Focus rings show while the learner works by keyboard, not after every click.
    document.addEventListener('keydown', function () {
        document.documentElement.classList.add('keyboard');
    }, true);
    document.addEventListener('mousedown', function () {
        document.documentElement.classList.remove('keyboard');
    }, true);

    global.Miravela = {
        decodeBase64Utf8: decodeBase64Utf8,
        encodeBase64Utf8: encodeBase64Utf8,
        ready: ready,
        bridge: bridge,
        call: call,
        el: el,
        clear: clear,
        byId: byId,
        toast: toast,
        keyName: keyName
    };
})(window);
