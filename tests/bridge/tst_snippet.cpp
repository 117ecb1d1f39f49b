/*
 * Table-driven checks on Snippet's two helpers. One escapes a string so it can sit inside a
 * single-quoted script literal. The other fills the %1, %2… placeholders in a template with
 * escaped arguments.
 */
#include "bridge/Snippet.h"

#include <QtTest>

class SnippetTest : public QObject
{
    Q_OBJECT
private slots:
    void escapesForSingleQuotes_data();
    void escapesForSingleQuotes();
    void fillsPlaceholdersInOnePass_data();
    void fillsPlaceholdersInOnePass();
};

void SnippetTest::escapesForSingleQuotes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain text unchanged") << "¿Dónde está la estación? 车站"
                                          << "¿Dónde está la estación? 车站";
    QTest::newRow("base64 unchanged") << "eyJpZCI6IjQyIn0="
                                      << "eyJpZCI6IjQyIn0=";
    // The quote gains a backslash while the accented letters and non-Latin text in the other rows
    // stay as they are.
    QTest::newRow("single quote") << "l'été"
                                  << "l\\'été";
    QTest::newRow("double quote") << "say \"hola\""
                                  << "say \\\"hola\\\"";
    // The input is a, backslash, quote, b; the backslash is doubled first and then the quote is
    // escaped, giving a, three backslashes, quote, b. Escaping the quote first would double the
    // added backslash too.
    QTest::newRow("backslash first") << "a\\'b"
                                     << "a\\\\\\'b";
    QTest::newRow("line breaks") << "a\nb\rc"
                                 << "a\\nb\\rc";
    QTest::newRow("line separators") << QString::fromUtf16(u"a\u2028b\u2029c") << "a\\u2028b\\u2029c";
}

void SnippetTest::escapesForSingleQuotes()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    QCOMPARE(Snippet::escapeForSingleQuotes(value), escaped);
}

void SnippetTest::fillsPlaceholdersInOnePass_data()
{
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("snippet");
    QTest::newRow("in placeholder order") << "f('%1', '%2');" << QStringList{"a", "b"} << "f('a', 'b');";
    QTest::newRow("placeholders out of order") << "f('%2', '%1');" << QStringList{"a", "b"} << "f('b', 'a');";
    // The filled text is not scanned again, so a value that itself reads "%2" stays literal
    // instead of taking the second argument.
    QTest::newRow("placeholder text inside a value")
        << "f('%1', '%2');" << QStringList{"%2", "x"} << "f('%2', 'x');";
    QTest::newRow("percent without digit") << "f('100%', '%1');" << QStringList{"50%"} << "f('100%', '50%');";
    // The argument's quotes come out escaped, so the value stays one string literal in the second
    // parameter.
    QTest::newRow("breakout attempt") << "setData('userInfo', '%1');" << QStringList{"');alert(1);('"}
                                      << "setData('userInfo', '\\');alert(1);(\\'');";
    // A placeholder with no matching argument is left in the output as written rather than
    // emptied.
    QTest::newRow("unused placeholder kept") << "f('%1', '%3');" << QStringList{"a"} << "f('a', '%3');";
}

void SnippetTest::fillsPlaceholdersInOnePass()
{
    QFETCH(QString, templateText);
    QFETCH(QStringList, arguments);
    QFETCH(QString, snippet);
    QCOMPARE(Snippet::fill(templateText, arguments), snippet);
}

QTEST_GUILESS_MAIN(SnippetTest)
#include "tst_snippet.moc"
