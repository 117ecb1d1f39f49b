#pragma once

#include <QString>
#include <QVariant>

// A page frame that evaluates a snippet synchronously and returns the value of its last
// expression. The web frame implements it; tests record the snippets instead.
class PageFrame
{
public:
    virtual ~PageFrame() = default;
    virtual QVariant evaluate(const QString& snippet) = 0;
};

// Evaluates in frame when it exists; a missing frame evaluates nothing and yields an
// invalid variant.
inline QVariant evaluateIn(PageFrame* frame, const QString& snippet)
{
    return frame ? frame->evaluate(snippet) : QVariant();
}
