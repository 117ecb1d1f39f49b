#pragma once

#include <mpv/client.h>

#include <QVariant>

// Conversions between QVariant and mpv nodes.
namespace MpvNode {

// A node for value, allocated here: strings, keys and lists are new copies. The caller owns it
// and releases it with release() (MpvOwnedNode does that).
mpv_node fromVariant(const QVariant& value);

// Frees a node built by fromVariant, recursively, and resets its format to none.
void release(mpv_node& node);

// The variant for a node (mpv's or ours); nothing is freed.
QVariant toVariant(const mpv_node& node);

// The value of a property event (change or get-property reply): an MpvErrorCode holding the
// event's error when the property carries no value.
QVariant fromPropertyEvent(const mpv_event& event);

} // namespace MpvNode
