/*
 * Ties a fromVariant node's lifetime to this object, releasing it on destruction.
 */
#include "media/MpvOwnedNode.h"

#include "media/MpvNode.h"

MpvOwnedNode::MpvOwnedNode(const QVariant& value) : m_node(MpvNode::fromVariant(value)) {}

MpvOwnedNode::~MpvOwnedNode()
{
    MpvNode::release(m_node);
}
