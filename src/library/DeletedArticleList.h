#pragma once

#include <QString>

// The article ids deleted in this run, for the history view: ids joined by "," in the
// order they were added. One list serves every bridge instance; it is never saved.
class DeletedArticleList
{
public:
    static DeletedArticleList& shared();

    void add(const QString& articleId);
    // Removes every entry equal to articleId; other entries stay as they are, even when
    // they contain it.
    void remove(const QString& articleId);
    void clear() { m_text.clear(); }

    QString text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

private:
    QString m_text;
};
