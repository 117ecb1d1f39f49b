/* Progress on the history view: minutes practised and sentences passed per day over the last
   30 days as a small bar chart drawn here (pages run offline), and the streak of days. */
(function (global) {
    'use strict';

    var el = Miravela.el;
    var Learning = global.MiravelaLearning;
    var SVG = 'http://www.w3.org/2000/svg';
    var DAYS = 30;
    var WIDTH = 600;
    var HEIGHT = 120;

    function svg(tag, attributes, text) {
        var node = global.document.createElementNS(SVG, tag);
        Object.keys(attributes).forEach(function (name) {
            node.setAttribute(name, String(attributes[name]));
        });
        if (text !== undefined) {
            node.textContent = text;
        }
        return node;
    }

    function chart(days) {
        var picture = svg('svg', { id: 'progress-chart', class: 'progress-chart', viewBox: '0 0 ' + WIDTH + ' ' +
            (HEIGHT + 18), width: '100%', role: 'img', 'aria-label': '最近 ' + DAYS + ' 天每天练习的分钟数' });
        picture.appendChild(svg('line', { x1: 0, y1: HEIGHT + 0.5, x2: WIDTH, y2: HEIGHT + 0.5, class: 'baseline' }));
        Learning.chartBars(days, WIDTH, HEIGHT).forEach(function (bar, i) {
            var group = svg('g', { class: 'day', 'data-day': bar.day, 'data-minutes': bar.minutes });
            group.appendChild(svg('title', {}, bar.day + '：' + bar.minutes + ' 分钟，通过 ' + bar.passed + ' 句'));
            group.appendChild(svg('rect', { x: bar.minutesBar.x, y: bar.minutesBar.y, width: bar.width,
                height: bar.minutesBar.height, class: 'bar minutes' }));
            group.appendChild(svg('rect', { x: bar.passedBar.x, y: bar.passedBar.y, width: bar.width,
                height: bar.passedBar.height, class: 'bar passed' }));
            // A date under today and under every seventh day before it.
            if ((days.length - 1 - i) % 7 === 0) {
                var last = i === days.length - 1;
                group.appendChild(svg('text', { x: last ? WIDTH : bar.x + bar.width, y: HEIGHT + 14,
                    'text-anchor': last ? 'end' : 'middle' }, bar.day.slice(5)));
            }
            picture.appendChild(group);
        });
        return picture;
    }

    // Minutes to a tenth, the same for a day and for the sum of days: a month never shows fewer
    // minutes than its last day.
    function minutesText(value) {
        return String(Math.round((Number(value) || 0) * 10) / 10);
    }

    function render(container) {
        var progress = Learning.record.progress(DAYS);
        var days = progress.days || [];
        var todayEntry = days[days.length - 1] || { minutes: 0, passed: 0 };
        var minutes = days.reduce(function (sum, day) { return sum + day.minutes; }, 0);
        var passed = days.reduce(function (sum, day) { return sum + day.passed; }, 0);
        Miravela.clear(container);
        container.appendChild(el('h1', { className: 'view-title' }, '学习进度'));
        container.appendChild(el('div', { className: 'progress-figures' }, [
            el('div', { className: 'figure', id: 'progress-streak' }, [el('b', {}, String(progress.streak || 0)),
                el('span', {}, '连续学习天数')]),
            el('div', { className: 'figure', id: 'progress-today' }, [el('b', {}, minutesText(todayEntry.minutes)),
                el('span', {}, '今天练习（分钟）')]),
            el('div', { className: 'figure', id: 'progress-passed-today' }, [el('b', {}, String(todayEntry.passed)),
                el('span', {}, '今天通过的句子')]),
            el('div', { className: 'figure', id: 'progress-minutes' }, [el('b', {}, minutesText(minutes)),
                el('span', {}, '近 ' + DAYS + ' 天（分钟）')]),
            el('div', { className: 'figure' }, [el('b', {}, String(passed)), el('span', {}, '近 ' + DAYS + ' 天通过的句子')])
        ]));
        container.appendChild(chart(days));
        container.appendChild(el('div', { className: 'progress-legend' }, [el('span', { className: 'key minutes' }),
            '练习分钟', el('span', { className: 'key passed' }), '通过的句子']));
    }

    global.MiravelaProgress = { render: render };
})(window);
