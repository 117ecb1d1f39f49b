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

    global.Miravela = {
        decodeBase64Utf8: decodeBase64Utf8,
        encodeBase64Utf8: encodeBase64Utf8,
        ready: ready,
        bridge: bridge
    };
})(window);
