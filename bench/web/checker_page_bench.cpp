// The dictation checker where it runs for the learner: in the web engine of the pages, one check
// of a 60-word answer with 10 errors against a 60-word sentence, as on every keystroke.
//
//   xvfb-run -a build/bin/checker_page_bench
// Goal: median under 2 ms per check.
#include <QApplication>
#include <QFile>
#include <QWebFrame>
#include <QWebPage>

#include <cstdio>

namespace {
// Reads a file of the source tree as UTF-8 text. MIRAVELA_SOURCE_DIR must be a string literal,
// since it is joined with "/" inside QStringLiteral. A file that cannot be opened ends the program
// through qFatal, so a missing script never reaches the page as empty text.
QString source(const QString& path)
{
    QFile file(QStringLiteral(MIRAVELA_SOURCE_DIR "/") + path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWebPage page;
    QWebFrame* frame = page.mainFrame();
    // Gives the frame an empty document that the scripts below are evaluated in.
    frame->setHtml(QStringLiteral("<html><body></body></html>"));
    // Runs the scripts in this order in one global scope. The bench input comes last, and the
    // snippet below reads the globals they leave behind.
    for (const char* script : {"web/shared/spanishwords.js", "web/shared/alignment.js",
                               "web/shared/checker.js", "bench/web/checker_input.js"})
        frame->evaluateJavaScript(source(QString::fromLatin1(script)));

    // Returns seven values. The first four are medians in milliseconds: a full check, splitting
    // both texts into words, a 60 by 60 alignment with a constant cost, and edit distances over
    // every pair of sentence and answer words. Then come the check's error count and the two word
    // counts the input declares. Each median follows 100 warm-up runs and is the 21st of 40 sorted
    // batch averages of 25 runs. Date is the clock when performance.now is missing.
    const QVariant figures = frame->evaluateJavaScript(QStringLiteral(R"(
        (function () {
            var input = CheckerBenchInput;
            var result = MiravelaChecker.check(input.sentence, input.answer);
            var bare = function (text) {
                return MiravelaSpanishWords.words(text).map(function (word) { return word.bare[0]; });
            };
            var expected = bare(input.sentence);
            var typed = bare(input.answer);
            var clock = window.performance && performance.now ? performance : Date;
            // The median time of one run of work, over 40 batches of 25 runs.
            var median = function (work) {
                var i;
                for (i = 0; i < 100; i++) {
                    work();
                }
                var times = [];
                for (var batch = 0; batch < 40; batch++) {
                    var start = clock.now();
                    for (i = 0; i < 25; i++) {
                        work();
                    }
                    times.push((clock.now() - start) / 25);
                }
                times.sort(function (a, b) { return a - b; });
                return times[20];
            };
            return [
                median(function () { MiravelaChecker.check(input.sentence, input.answer); }),
                median(function () {
                    MiravelaSpanishWords.words(input.sentence);
                    MiravelaSpanishWords.words(input.answer);
                }),
                median(function () { MiravelaAlignment.align(60, 60, function () { return 50; }, 100); }),
                median(function () {
                    for (var i = 0; i < expected.length; i++) {
                        for (var j = 0; j < typed.length; j++) {
                            MiravelaAlignment.editDistance(expected[i], typed[j]);
                        }
                    }
                }),
                result.errors, input.words, input.typed];
        })()
    )"));
    const QVariantList values = figures.toList();
    // A failed evaluation yields no list of seven values. Any other error or word count would not
    // match the stated case, so nothing is printed.
    if (values.size() != 7 || values[4].toInt() != 10 || values[5].toInt() != 60 || values[6].toInt() != 60) {
        std::fprintf(stderr, "the checker did not run as expected in the page\n");
        return 1;
    }
    // The three parts are timed on their own, so they need not add up to the total.
    std::printf("dictation check in the web engine, 60 words against 60 with 10 errors\n"
                "median %.3f ms per check (goal < 2 ms), of which about %.3f ms finding the words and "
                "%.3f ms aligning them and %.3f ms measuring the distances of all pairs\n",
                values[0].toDouble(), values[1].toDouble(), values[2].toDouble(), values[3].toDouble());
    return 0;
}
