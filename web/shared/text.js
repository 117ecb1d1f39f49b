/* Text helpers shared by the pages: time, the page's quote encoding, tags, sentence data. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        root.MiravelaText = factory();
    }
})(this, function () {
    'use strict';

    function pad(number) {
        return number < 10 ? '0' + number : String(number);
    }

    // 75 → "01:15"; an hour or more → "1:02:03"; anything not a number → "00:00".
    function formatTime(seconds) {
        var total = Math.floor(Number(seconds));
        if (!isFinite(total) || total < 0) {
            total = 0;
        }
        var hours = Math.floor(total / 3600);
        var minutes = Math.floor((total % 3600) / 60);
        var rest = total % 60;
        return (hours > 0 ? hours + ':' + pad(minutes) : pad(minutes)) + ':' + pad(rest);
    }

    // Texts for the desktop window travel with an apostrophe written as "======" and a double
    // quote as ";;;;;;", so that they survive a single-quoted snippet.
    function encodeQuotes(text) {
        return String(text).split('\'').join('======').split('"').join(';;;;;;');
    }

    function decodeQuotes(text) {
        return String(text).split('======').join('\'').split(';;;;;;').join('"');
    }

    function stripTags(text) {
        return String(text).replace(/<[^>]*>/g, '');
    }

    // A translation is either plain text or a JSON object whose "chinese" member is the text.
    function translationText(text) {
        var value = String(text);
        try {
            var parsed = JSON.parse(value);
            if (parsed && typeof parsed === 'object') {
                value = typeof parsed.chinese === 'string' ? parsed.chinese : '';
            }
        } catch (e) {
            // plain text
        }
        return stripTags(decodeQuotes(value));
    }

    function escapeHtml(text) {
        return String(text).replace(/[&<>"']/g, function (c) {
            return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', '\'': '&#39;' }[c];
        });
    }

    // Sentence data: { "sentences": [ { "start_ms", "end_ms", "text", "translation", "words",
    // "fillwords" } ] } as the service sends it (a bare list, and the short names start, end, es
    // and zh, are read as well). Sentences come back sorted by start time; entries without a
    // usable start time or text are dropped.
    function parseSentences(data) {
        var parsed = data;
        if (typeof data === 'string') {
            try {
                parsed = JSON.parse(data);
            } catch (e) {
                return [];
            }
        }
        var list = Array.isArray(parsed) ? parsed : (parsed && Array.isArray(parsed.sentences) ? parsed.sentences : []);
        var number = function (value) {
            return value === undefined || value === null || value === '' ? NaN : Math.round(Number(value));
        };
        return list.map(function (item) {
            var end = number(item.end_ms !== undefined ? item.end_ms : item.end);
            return {
                start: number(item.start_ms !== undefined ? item.start_ms : item.start),
                end: isFinite(end) ? end : null,
                es: String(item.text || item.es || ''),
                zh: String(item.translation || item.zh || ''),
                words: Array.isArray(item.words) ? item.words : [],
                fillwords: Array.isArray(item.fillwords) ? item.fillwords.map(function (w) {
                    return String(w.word || w);
                }) : []
            };
        }).filter(function (s) {
            return isFinite(s.start) && s.start >= 0 && s.es.length > 0;
        }).sort(function (a, b) {
            return a.start - b.start;
        });
    }

    return {
        formatTime: formatTime,
        encodeQuotes: encodeQuotes,
        decodeQuotes: decodeQuotes,
        stripTags: stripTags,
        translationText: translationText,
        escapeHtml: escapeHtml,
        parseSentences: parseSentences
    };
});
