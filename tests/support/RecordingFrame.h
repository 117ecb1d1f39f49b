#pragma once

#include "bridge/PageFrame.h"

#include <QHash>
#include <QStringList>

// A page frame that records the snippets it is given and answers preset results.
class RecordingFrame : public PageFrame
{
public:
    QVariant evaluate(const QString& snippet) override;

    void setResult(const QString& snippet, const QVariant& result) { m_results.insert(snippet, result); }
    QStringList snippets;

private:
    QHash<QString, QVariant> m_results;
};
