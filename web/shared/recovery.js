/* Article files found in the data folder without a library record: offered back into the
   library, or (when they cannot be read) listed for the learner to delete. Nothing is deleted
   without the learner's click. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(null);
    } else {
        root.MiravelaRecovery = factory(root);
    }
})(this, function (global) {
    'use strict';

    // What the panel says about an offer: {recoverable: [{uuid, title, title_cn}],
    // unreadable: [{id, files: [names], reason}]}.
    function describe(offer) {
        var recoverable = (offer && offer.recoverable) || [];
        var unreadable = (offer && offer.unreadable) || [];
        var lines = { recover: '', titles: [], remove: '', files: [] };
        if (recoverable.length > 0) {
            lines.recover = '在数据文件夹里找到 ' + recoverable.length + ' 篇已下载但不在本地文章里的文章：';
            lines.titles = recoverable.map(function (article) {
                return '《' + String(article.title || '') + '》' + (article.title_cn ? ' ' + article.title_cn : '');
            });
        }
        if (unreadable.length > 0) {
            lines.remove = '还有 ' + unreadable.length + ' 篇文章的文件无法读取，可以删除：';
            unreadable.forEach(function (entry) {
                (entry.files || []).forEach(function (name) {
                    lines.files.push(String(name) + '（' + String(entry.reason || '') + '）');
                });
            });
        }
        return lines;
    }

    if (!global) {
        return { describe: describe };
    }

    function call(slot) {
        return global.Miravela.call('WebApi', slot);
    }

    function offer(base64) {
        var data;
        try {
            data = JSON.parse(global.Miravela.decodeBase64Utf8(String(base64)));
        } catch (e) {
            return;
        }
        var el = global.Miravela.el;
        var lines = describe(data);
        var old = global.Miravela.byId('recovery');
        if (old) {
            old.parentNode.removeChild(old);
        }
        if (!lines.recover && !lines.remove) {
            return;
        }
        var panel = el('section', { id: 'recovery', className: 'recovery', role: 'region', ariaLabel: '找回文章' });
        var close = function () {
            if (panel.parentNode) {
                panel.parentNode.removeChild(panel);
            }
        };
        if (lines.recover) {
            panel.appendChild(el('p', {}, lines.recover));
            panel.appendChild(el('ul', { className: 'recovery-titles' }, lines.titles.map(function (title) {
                return el('li', {}, title);
            })));
            panel.appendChild(el('button', { type: 'button', id: 'recovery-restore', className: 'control',
                onclick: function (click) {
                    var count = call('recoverOrphanedArticles');
                    global.Miravela.toast('已恢复 ' + (Number(count) || 0) + ' 篇文章到本地文章');
                    click.currentTarget.disabled = true;
                } }, '恢复到本地文章'));
        }
        if (lines.remove) {
            panel.appendChild(el('p', {}, lines.remove));
            panel.appendChild(el('ul', { className: 'recovery-files' }, lines.files.map(function (name) {
                return el('li', {}, name);
            })));
            panel.appendChild(el('button', { type: 'button', id: 'recovery-delete', className: 'control danger',
                onclick: function (click) {
                    var count = call('deleteUnreadableOrphans');
                    global.Miravela.toast('已删除 ' + (Number(count) || 0) + ' 个无法读取的文件');
                    click.currentTarget.disabled = true;
                } }, '删除这些文件'));
        }
        panel.appendChild(el('button', { type: 'button', id: 'recovery-close', className: 'control', onclick: close },
            '暂不处理'));
        var main = global.document.querySelector('main') || global.document.body;
        main.insertBefore(panel, main.firstChild);
    }

    return { describe: describe, offer: offer };
});
