#pragma once

#include <mpv/client.h>

#include <QVariant>

// A node mpv filled in for us (a property read or a command result), released with
// mpv_free_node_contents when it goes out of scope.
class MpvResultNode
{
public:
    MpvResultNode();
    ~MpvResultNode();
    MpvResultNode(const MpvResultNode&) = delete;
    MpvResultNode& operator=(const MpvResultNode&) = delete;

    mpv_node* get() { return &m_node; }
    QVariant toVariant() const;

private:
    mpv_node m_node;
};
