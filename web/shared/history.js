/* The history of study: which articles the learner opened, when, in which mode and how far
   they got. Kept by the data page, shown by the start page. Runs in QtWebKit (ES2015) and Node. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        root.MiravelaHistory = factory();
    }
})(this, function () {
    'use strict';

    var LIMIT = 300;
    var MODE_LABELS = { read: '阅读', dictation: '听写', fillword: '填空' };

    function pad(number) {
        return (number < 10 ? '0' : '') + number;
    }

    // The local calendar day of a time in milliseconds, as "YYYY-MM-DD".
    function dayOf(time) {
        var date = new Date(time);
        return date.getFullYear() + '-' + pad(date.getMonth() + 1) + '-' + pad(date.getDate());
    }

    // Adds one visit ({uuid, title, title_cn, mode, reached, total, local, time}) to the list,
    // newest first: a visit of the same article on the same day updates that entry, keeping the
    // furthest sentence reached.
    function record(list, visit) {
        var entries = Array.isArray(list) ? list.slice() : [];
        var id = String(visit.uuid || '');
        if (!id) {
            return entries;
        }
        var day = dayOf(visit.time);
        var previous = null;
        entries = entries.filter(function (entry) {
            if (entry.uuid === id && dayOf(entry.time) === day) {
                previous = entry;
                return false;
            }
            return true;
        });
        var entry = {
            uuid: id,
            title: String(visit.title || (previous && previous.title) || ''),
            title_cn: String(visit.title_cn || (previous && previous.title_cn) || ''),
            mode: MODE_LABELS.hasOwnProperty(visit.mode) ? visit.mode : 'read',
            reached: Math.max(Number(visit.reached) || 0, previous ? previous.reached : 0),
            total: Number(visit.total) || (previous ? previous.total : 0),
            local: Boolean(visit.local),
            time: Number(visit.time) || 0
        };
        entries.unshift(entry);
        return entries.slice(0, LIMIT);
    }

    // Days newest first, each with its entries newest first: [{day, label, entries}].
    function byDay(list, now) {
        var today = dayOf(now);
        var yesterday = dayOf(now - 86400000);
        var days = [];
        var index = {};
        (Array.isArray(list) ? list : []).slice().sort(function (a, b) {
            return b.time - a.time;
        }).forEach(function (entry) {
            var day = dayOf(entry.time);
            if (!index.hasOwnProperty(day)) {
                index[day] = days.length;
                days.push({ day: day, label: day === today ? '今天' : (day === yesterday ? '昨天' : day), entries: [] });
            }
            days[index[day]].entries.push(entry);
        });
        return days;
    }

    // "听写 · 第 3/12 句" and "· 本地" for an article read offline.
    function describe(entry) {
        var parts = [MODE_LABELS[entry.mode] || MODE_LABELS.read];
        if (entry.total > 0) {
            var reached = Math.min(entry.total, entry.reached);
            parts.push(reached >= entry.total ? '已学完' : '学到第 ' + reached + '/' + entry.total + ' 句');
        }
        if (entry.local) {
            parts.push('本地');
        }
        return parts.join(' · ');
    }

    return { record: record, byDay: byDay, describe: describe, dayOf: dayOf };
});
