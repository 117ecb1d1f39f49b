/*
 * Keeps deleted article ids as one comma-joined string in a single shared instance.
 */
#include "library/DeletedArticleList.h"

#include <QStringList>

DeletedArticleList& DeletedArticleList::shared()
{
    static DeletedArticleList list;
    return list;
}

// Duplicates are appended again; remove drops every copy.
void DeletedArticleList::add(const QString& articleId)
{
    if (!m_text.isEmpty())
        m_text += QLatin1Char(',');
    m_text += articleId;
}

void DeletedArticleList::remove(const QString& articleId)
{
    if (m_text.isEmpty())
        return;
    QStringList ids = m_text.split(QLatin1Char(','));
    // removeAll drops every copy of the id.
    ids.removeAll(articleId);
    m_text = ids.join(QLatin1Char(','));
}
