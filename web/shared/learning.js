/* The learner's record as the pages see it: building sentence records, the hint ladder, due
   dates and the progress chart (plain logic, also run in Node), and the link from the reader to
   the native record ("LearningApi"). ES2015 without modules: QtWebKit runs this file. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(null);
    } else {
        root.MiravelaLearning = factory(root);
    }
})(this, function (global) {
    'use strict';

    var DAY_MS = 86400000;
    // Activity with pauses up to this long counts as one stretch of practice.
    var ACTIVITY_GAP_MS = 60000;
    // A sentence whose end is unknown is played for this long.
    var DEFAULT_SENTENCE_MS = 6000;

    // The record of sentence `index` of an article, as the native side stores it.
    function sentenceRef(articleData, sentences, index, mediaSource) {
        var sentence = sentences[index];
        var next = sentences[index + 1];
        var end = sentence.end !== null && sentence.end !== undefined && sentence.end > sentence.start ? sentence.end :
            (next ? next.start : sentence.start + DEFAULT_SENTENCE_MS);
        return {
            articleId: String(articleData.uuid !== undefined ? articleData.uuid : articleData.id),
            index: index,
            text: sentence.es,
            startMs: sentence.start,
            endMs: end,
            mediaSource: String(mediaSource || ''),
            articleTitle: String(articleData.title || '')
        };
    }

    // What a hint of level 1..5 shows of the sentence: 1 a blank per letter, 2 each word's first
    // letter, 3 its first half, 4 all but its last letter, 5 the whole sentence.
    function hintText(text, level) {
        var value = String(text || '');
        if (level >= 5) {
            return value;
        }
        return value.replace(/[A-Za-zÁÉÍÓÚÜÑáéíóúüñ]+/g, function (word) {
            var shown = 0;
            if (level === 2) {
                shown = 1;
            } else if (level === 3) {
                shown = Math.ceil(word.length / 2);
            } else if (level >= 4) {
                shown = Math.max(1, word.length - 1);
            }
            return word.slice(0, shown) + new Array(word.length - shown + 1).join('_');
        });
    }

    function pad(number) {
        return (number < 10 ? '0' : '') + number;
    }

    function isoDay(date) {
        return date.getFullYear() + '-' + pad(date.getMonth() + 1) + '-' + pad(date.getDate());
    }

    // "明天再复习（2026-03-03）" and the like, for a record in review; today is "yyyy-mm-dd".
    function dueText(record, today) {
        if (!record || !record.inReview || !record.dueDate) {
            return '已掌握，不需要复习';
        }
        var days = Math.round((Date.parse(record.dueDate) - Date.parse(today)) / DAY_MS);
        var when = days <= 0 ? '今天' : (days === 1 ? '明天' : (days === 2 ? '后天' : days + ' 天后'));
        return '下次复习：' + when + '（' + record.dueDate + '）';
    }

    // Minutes of activity: each event adds the time since the previous one when the pause was
    // short enough to be part of the same practice.
    function ActivityClock(gapMs) {
        this.gapMs = gapMs || ACTIVITY_GAP_MS;
        this.last = null;
        this.pendingMs = 0;
    }
    ActivityClock.prototype.tick = function (nowMs) {
        if (this.last !== null && nowMs > this.last && nowMs - this.last <= this.gapMs) {
            this.pendingMs += nowMs - this.last;
        }
        this.last = nowMs;
    };
    // Whole seconds gathered so far, taken out of the clock.
    ActivityClock.prototype.take = function () {
        var seconds = Math.floor(this.pendingMs / 1000);
        this.pendingMs -= seconds * 1000;
        return seconds;
    };

    // Two bars a day for the days of a progress answer, in a width × height box: minutes and
    // sentences passed, each scaled to its busiest day; days without practice get none.
    function chartBars(days, width, height) {
        var most = function (field) {
            return days.reduce(function (top, day) { return Math.max(top, day[field]); }, 0);
        };
        var mostMinutes = most('minutes');
        var mostPassed = most('passed');
        var scaled = function (value, top) {
            return top > 0 ? Math.round(value / top * height * 10) / 10 : 0;
        };
        var slot = days.length ? width / days.length : 0;
        var barWidth = Math.max(1, (slot - 2) / 2);
        return days.map(function (day, i) {
            var minutesHeight = scaled(day.minutes, mostMinutes);
            var passedHeight = scaled(day.passed, mostPassed);
            var x = Math.round(i * slot * 10) / 10;
            return { x: x, width: barWidth, day: day.day, minutes: day.minutes, passed: day.passed,
                minutesBar: { x: x, y: height - minutesHeight, height: minutesHeight },
                passedBar: { x: Math.round((x + barWidth) * 10) / 10, y: height - passedHeight, height: passedHeight } };
        });
    }

    if (!global) {
        return { sentenceRef: sentenceRef, hintText: hintText, dueText: dueText, ActivityClock: ActivityClock,
            chartBars: chartBars, isoDay: isoDay };
    }

    // ---- the native record -----------------------------------------------------------------

    function native() {
        return global.LearningApi || null;
    }

    function parse(text, fallback) {
        if (!text) {
            return fallback;
        }
        try {
            return JSON.parse(text);
        } catch (e) {
            return fallback;
        }
    }

    var record = {
        available: function () { return native() !== null; },
        heard: function (ref) {
            if (native()) {
                native().recordHeard(JSON.stringify(ref));
            }
        },
        attempt: function (ref, score, answer, hintLevel) {
            return native() ? parse(native().recordAttempt(JSON.stringify(ref), score, String(answer || ''),
                hintLevel || 0), null) : null;
        },
        markUnclear: function (ref, unclear) {
            return native() ? parse(native().markUnclear(JSON.stringify(ref), !!unclear), null) : null;
        },
        practised: function (articleId, seconds) {
            if (native() && seconds > 0) {
                native().addPracticeTime(String(articleId), seconds);
            }
        },
        dueCount: function () { return native() ? native().dueCount() : 0; },
        due: function () { return native() ? parse(native().dueSentences(), []) : []; },
        sentence: function (articleId, index) {
            return native() ? parse(native().sentenceRecord(String(articleId), index), null) : null;
        },
        progress: function (days) {
            return native() ? parse(native().progress(days), { days: [], streak: 0 }) : { days: [], streak: 0 };
        }
    };

    // ---- the badge on the "复习" tab ---------------------------------------------------------

    function showDueCount(count) {
        var badge = global.document.getElementById('review-badge');
        if (badge) {
            badge.textContent = count > 99 ? '99+' : String(count);
            badge.hidden = !(count > 0);
        }
    }

    function refreshDueCount() {
        showDueCount(record.dueCount());
    }

    function watchDueCount() {
        if (native() && native().dueCountChanged) {
            native().dueCountChanged.connect(showDueCount);
        }
        refreshDueCount();
        // Sentences fall due as time passes, with no write to announce it.
        global.setInterval(refreshDueCount, 5 * 60 * 1000);
    }

    // ---- what the reader records -------------------------------------------------------------

    var clock = new ActivityClock();
    var reader = { revealed: -1, heardIndex: -1, articleId: '' };

    function currentRef(Reader, index) {
        var state = Reader.state;
        if (!state.article || !state.sentences[index]) {
            return null;
        }
        return sentenceRef(state.article, state.sentences, index, state.source);
    }

    function flushPractice() {
        var seconds = clock.take();
        if (seconds > 0 && reader.articleId) {
            record.practised(reader.articleId, seconds);
        }
    }

    // Something the learner did with an article: counts towards its practice time.
    function practice(articleId) {
        var id = String(articleId || '');
        if (id !== reader.articleId) {
            flushPractice();
            clock = new ActivityClock();
            reader.articleId = id;
        }
        clock.tick(Date.now());
        if (clock.pendingMs >= 30000) {
            flushPractice();
        }
    }

    function activity(Reader) {
        var article = Reader.state.article;
        practice(article ? article.uuid : '');
    }

    // Follows the reader: sentences heard while playing, dictation answers, revealed answers and
    // the time spent, all into the record.
    function attachToReader(Reader, media, article) {
        var hooks = Reader.hooks;
        var checked = hooks.dictationChecked || function () {};
        hooks.dictationChecked = function (index, answer, outcome) {
            checked(index, answer, outcome);
            var ref = currentRef(Reader, index);
            if (ref && outcome) {
                activity(Reader);
                record.attempt(ref, outcome.score, answer,
                    Math.max(outcome.hintLevel || 0, reader.revealed === index ? 5 : 0));
            }
        };
        var revealed = hooks.dictationRevealed || function () {};
        hooks.dictationRevealed = function (index) {
            revealed(index);
            reader.revealed = index;
            activity(Reader);
        };
        var highlight = media.highlight;
        media.highlight = function (index) {
            highlight.apply(media, arguments);
            var value = parseInt(index, 10);
            if (Reader.state.playing && value >= 0 && value !== reader.heardIndex) {
                reader.heardIndex = value;
                var ref = currentRef(Reader, value);
                if (ref) {
                    record.heard(ref);
                }
            }
        };
        var setPlaying = media.setPlaying;
        media.setPlaying = function () {
            setPlaying.apply(media, arguments);
            if (Reader.state.playing) {
                activity(Reader);
            }
        };
        var setPlayTimes = article.setPlayTimes;
        article.setPlayTimes = function (index, count) {
            setPlayTimes.apply(article, arguments);
            var ref = currentRef(Reader, parseInt(index, 10) || 0);
            if (ref && parseInt(count, 10) > 0) {
                record.heard(ref);
            }
        };
        var open = hooks.onOpen;
        hooks.onOpen = function () {
            reader.revealed = -1;
            reader.heardIndex = -1;
            open.apply(hooks, arguments);
        };
        global.addEventListener('beforeunload', flushPractice);

        // "没听清" beside the dictation buttons: marks the current sentence without showing it.
        var mount = Reader.mount;
        Reader.mount = function () {
            var result = mount.apply(Reader, arguments);
            var reveal = global.document.getElementById('dictation-reveal');
            if (reveal && !global.document.getElementById('dictation-unclear')) {
                var button = global.document.createElement('button');
                button.type = 'button';
                button.className = reveal.className;
                button.id = 'dictation-unclear';
                button.textContent = '没听清';
                button.title = '标记这句没听清，它会在复习里回来';
                button.addEventListener('click', function () {
                    var ref = currentRef(Reader, Math.max(0, Reader.state.current));
                    if (ref && record.markUnclear(ref, true)) {
                        activity(Reader);
                        Miravela.toast('已标记为“没听清”，这句会在复习里回来');
                    }
                });
                reveal.parentNode.insertBefore(button, reveal.nextSibling);
            }
            return result;
        };
    }

    if (global.MiravelaReader && global.media && global.article) {
        attachToReader(global.MiravelaReader, global.media, global.article);
    }
    if (global.Miravela) {
        global.Miravela.ready(watchDueCount);
    }

    return { sentenceRef: sentenceRef, hintText: hintText, dueText: dueText, ActivityClock: ActivityClock,
        chartBars: chartBars, isoDay: isoDay, record: record, attachToReader: attachToReader,
        watchDueCount: watchDueCount, refreshDueCount: refreshDueCount, practice: practice,
        flushPractice: flushPractice };
});
