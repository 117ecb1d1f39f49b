/* Minimum-cost alignment of two sequences and the character edit distance it prices words with.
   Costs are whole numbers, so equal alignments are told apart by a fixed order, never by rounding.
   Runs in QtWebKit (ES2015) and Node. */
(function (root, factory) {
    'use strict';
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        root.MiravelaAlignment = factory();
    }
})(this, function () {
    'use strict';

    var rows = [new Int32Array(32), new Int32Array(32), new Int32Array(32)];
    // Per character code, the positions where it occurs in the word last measured from, as bits;
    // a check measures from each word of the sentence to every typed word in turn.
    var positions = new Int32Array(65536);
    var prepared = '';

    // Edits (insert, delete, replace one character, or swap two neighbours) from a to b.
    function editDistance(a, b) {
        if (a === b) {
            return 0;
        }
        if (a.length === 0 || b.length === 0) {
            return a.length + b.length;
        }
        return a.length <= 31 ? bitParallelDistance(a, b) : tableDistance(a, b);
    }

    // The same distance one column of bits at a time (Hyyrö's bit-vector form of the table with
    // swaps), for words of up to 31 characters: a check compares every pair of words, so this
    // is where the time goes.
    function bitParallelDistance(a, b) {
        var i;
        if (a !== prepared) {
            for (i = 0; i < prepared.length; i++) {
                positions[prepared.charCodeAt(i)] = 0;
            }
            for (i = 0; i < a.length; i++) {
                positions[a.charCodeAt(i)] |= 1 << i;
            }
            prepared = a;
        }
        var last = 1 << (a.length - 1);
        var vp = ~0;
        var vn = 0;
        var d0 = 0;
        var previousMatch = 0;
        var score = a.length;
        for (var j = 0; j < b.length; j++) {
            var match = positions[b.charCodeAt(j)];
            var swap = ((~d0 & match) << 1) & previousMatch;
            d0 = ((((match & vp) + vp) | 0) ^ vp) | match | vn | swap;
            var hp = vn | ~(d0 | vp);
            var hn = d0 & vp;
            if (hp & last) {
                score++;
            } else if (hn & last) {
                score--;
            }
            hp = (hp << 1) | 1;
            hn = hn << 1;
            vp = hn | ~(d0 | hp);
            vn = d0 & hp;
            previousMatch = match;
        }
        return score;
    }

    function tableDistance(a, b) {
        if (rows[0].length <= b.length) {
            rows = [new Int32Array(b.length * 2), new Int32Array(b.length * 2), new Int32Array(b.length * 2)];
        }
        var twoBack = rows[0];
        var previous = rows[1];
        var current = rows[2];
        var j;
        for (j = 0; j <= b.length; j++) {
            previous[j] = j;
        }
        for (var i = 1; i <= a.length; i++) {
            current[0] = i;
            var ca = a.charCodeAt(i - 1);
            for (j = 1; j <= b.length; j++) {
                var cb = b.charCodeAt(j - 1);
                var best = previous[j - 1] + (ca === cb ? 0 : 1);
                if (previous[j] + 1 < best) {
                    best = previous[j] + 1;
                }
                if (current[j - 1] + 1 < best) {
                    best = current[j - 1] + 1;
                }
                if (i > 1 && j > 1 && ca === b.charCodeAt(j - 2) && a.charCodeAt(i - 2) === cb &&
                    twoBack[j - 2] + 1 < best) {
                    best = twoBack[j - 2] + 1;
                }
                current[j] = best;
            }
            var spare = twoBack;
            twoBack = previous;
            previous = current;
            current = spare;
        }
        return previous[b.length];
    }

    // Pairs up a (length n) and b (length m) at the least total cost: pairCost(i, j) for keeping
    // a[i] with b[j], gapCost for leaving an element of either side alone. Returns the pairs in
    // order as [i, j], with -1 for the side that has no element. Of equal alignments the one
    // found from the end backwards preferring a lone b, then a lone a, then a pair wins: of two
    // like words the later one is the one left alone.
    function align(n, m, pairCost, gapCost) {
        var width = m + 1;
        var cost = new Int32Array((n + 1) * width);
        var i;
        var j;
        for (j = 1; j <= m; j++) {
            cost[j] = j * gapCost;
        }
        var pairs = new Int32Array((n + 1) * width);
        for (i = 1; i <= n; i++) {
            var row = i * width;
            var above = row - width;
            cost[row] = i * gapCost;
            for (j = 1; j <= m; j++) {
                var pair = pairCost(i - 1, j - 1);
                pairs[row + j] = pair;
                var best = cost[above + j - 1] + pair;
                var alone = cost[above + j] + gapCost;
                if (alone < best) {
                    best = alone;
                }
                alone = cost[row + j - 1] + gapCost;
                if (alone < best) {
                    best = alone;
                }
                cost[row + j] = best;
            }
        }
        var path = [];
        i = n;
        j = m;
        while (i > 0 || j > 0) {
            var here = cost[i * width + j];
            if (j > 0 && (i === 0 || here === cost[i * width + j - 1] + gapCost)) {
                path.push([-1, --j]);
            } else if (i > 0 && (j === 0 || here === cost[(i - 1) * width + j] + gapCost)) {
                path.push([--i, -1]);
            } else {
                path.push([--i, --j]);
            }
        }
        return path.reverse();
    }

    return { editDistance: editDistance, align: align };
});
