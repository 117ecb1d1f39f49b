#pragma once

#include <mpv/client.h>

#include <QVariant>

// A node built from a variant for one mpv call, freed when it goes out of scope.
class MpvOwnedNode
{
public:
    explicit MpvOwnedNode(const QVariant& value);
    ~MpvOwnedNode();
    MpvOwnedNode(const MpvOwnedNode&) = delete;
    MpvOwnedNode& operator=(const MpvOwnedNode&) = delete;

    mpv_node* get() { return &m_node; }

private:
    mpv_node m_node;
};
