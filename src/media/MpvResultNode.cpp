#include "media/MpvResultNode.h"

#include "media/MpvNode.h"

MpvResultNode::MpvResultNode()
{
    m_node.format = MPV_FORMAT_NONE;
}

MpvResultNode::~MpvResultNode()
{
    // mpv leaves the node untouched on failure; only a node it filled has contents to free.
    if (m_node.format != MPV_FORMAT_NONE)
        mpv_free_node_contents(&m_node);
}

QVariant MpvResultNode::toVariant() const
{
    return MpvNode::toVariant(m_node);
}
