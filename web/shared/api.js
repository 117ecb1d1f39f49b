/* The service as the pages see it. Requests go through the page's network manager, which signs
   them; the pages only build addresses and read JSON. */
(function (global) {
    'use strict';

    var TIMEOUT_MS = 10000;

    function host() {
        var api = Miravela.bridge('WebApi');
        return (api && api.apiHost) || '127.0.0.1:8642';
    }

    function url(path) {
        return 'https://' + host() + path;
    }

    function ServiceError(message, status) {
        this.message = message;
        this.status = status;
    }

    // GET path and parse its JSON; rejects with a ServiceError carrying a Chinese message.
    function getJson(path) {
        return new Promise(function (resolve, reject) {
            var request = new XMLHttpRequest();
            request.open('GET', url(path), true);
            request.withCredentials = true;
            request.timeout = TIMEOUT_MS;
            request.onload = function () {
                if (request.status < 200 || request.status >= 300) {
                    reject(new ServiceError(request.status === 401 ? '登录已失效，请重试。' : '服务器暂时无法响应（' +
                        request.status + '）。', request.status));
                    return;
                }
                try {
                    resolve(JSON.parse(request.responseText));
                } catch (e) {
                    reject(new ServiceError('服务器返回的数据无法读取。', request.status));
                }
            };
            request.onerror = function () {
                reject(new ServiceError('无法连接到服务器，请检查网络后重试。', 0));
            };
            request.ontimeout = function () {
                reject(new ServiceError('连接超时，请检查网络后重试。', 0));
            };
            request.send();
        });
    }

    function list(value, member) {
        if (Array.isArray(value)) {
            return value;
        }
        return value && Array.isArray(value[member]) ? value[member] : [];
    }

    var signedIn = null;

    global.MiravelaApi = {
        url: url,
        getJson: getJson,
        // Guest sign-in: the service sets the "token" and "userid" cookies the signer uses.
        signIn: function () {
            if (!signedIn) {
                signedIn = getJson('/api/v4/lumo/user/guest').catch(function (error) {
                    signedIn = null;
                    throw error;
                });
            }
            return signedIn;
        },
        channels: function () {
            return getJson('/api/v4/lumo/channels').then(function (value) { return list(value, 'channels'); });
        },
        // { channel, articles }
        channel: function (channelId) {
            return getJson('/api/v4/lumo/channel/' + encodeURIComponent(channelId)).then(function (value) {
                return { channel: value.channel || {}, articles: list(value, 'articles') };
            });
        },
        // { article, channel, sentences }: everything the reader needs to show and play it.
        article: function (articleId) {
            return getJson('/api/v4/lumo/article/' + encodeURIComponent(articleId));
        }
    };
})(window);
