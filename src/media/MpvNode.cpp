/*
 * Converts between QVariant trees and mpv_node trees. fromVariant allocates every string, key and
 * list with new so that release can free exactly that shape. toVariant and fromPropertyEvent only
 * read nodes, including ones mpv owns. Scalars map by their Qt type; anything else that converts
 * to a list or map becomes an array or map node, built recursively.
 */
#include "media/MpvNode.h"

#include "media/MpvErrorCode.h"

#include <QVariantList>
#include <QVariantMap>

#include <cstring>

namespace MpvNode {

namespace {

char* copyText(const QString& text)
{
    // QByteArray keeps a terminating NUL after its data, so copying size()+1 bytes yields a C
    // string.
    const QByteArray utf8 = text.toUtf8();
    char* copy = new char[utf8.size() + 1];
    std::memcpy(copy, utf8.constData(), static_cast<size_t>(utf8.size()) + 1);
    return copy;
}

bool isInteger(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    // int64_t and uint64_t are long and unsigned long on LP64 platforms.
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Arrays are allocated only for non-empty lists. Array nodes get no keys array, which release
// checks for; delete[] on the null pointers of an empty list does nothing.
mpv_node_list* newList(int size, bool withKeys)
{
    auto* list = new mpv_node_list;
    list->num = size;
    list->values = size > 0 ? new mpv_node[size] : nullptr;
    list->keys = withKeys && size > 0 ? new char*[size] : nullptr;
    return list;
}

} // namespace

mpv_node fromVariant(const QVariant& value)
{
    mpv_node node;
    node.format = MPV_FORMAT_NONE;
    // Scalar types are tested before the list and map conversions so a scalar never becomes a
    // container. An unsupported or invalid variant yields a node whose format is none.
    const int type = value.userType();
    if (type == QMetaType::QString) {
        node.format = MPV_FORMAT_STRING;
        node.u.string = copyText(value.toString());
    } else if (type == QMetaType::Bool) {
        node.format = MPV_FORMAT_FLAG;
        node.u.flag = value.toBool() ? 1 : 0;
    } else if (isInteger(type)) {
        node.format = MPV_FORMAT_INT64;
        node.u.int64 = value.toLongLong();
    } else if (type == QMetaType::Double) {
        node.format = MPV_FORMAT_DOUBLE;
        node.u.double_ = value.toDouble();
    } else if (value.canConvert<QVariantList>()) {
        const QVariantList items = value.toList();
        mpv_node_list* list = newList(items.size(), false);
        for (int i = 0; i < items.size(); ++i)
            list->values[i] = fromVariant(items.at(i));
        node.format = MPV_FORMAT_NODE_ARRAY;
        node.u.list = list;
    } else if (value.canConvert<QVariantMap>()) {
        const QVariantMap map = value.toMap();
        mpv_node_list* list = newList(map.size(), true);
        int i = 0;
        // QVariantMap iterates in key order, so map nodes built here always list their keys
        // sorted.
        for (auto it = map.cbegin(); it != map.cend(); ++it, ++i) {
            list->keys[i] = copyText(it.key());
            list->values[i] = fromVariant(it.value());
        }
        node.format = MPV_FORMAT_NODE_MAP;
        node.u.list = list;
    }
    return node;
}

void release(mpv_node& node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING:
        // Pairs with copyText's new[]; a node whose memory mpv allocated must not be passed here.
        delete[] node.u.string;
        break;
    case MPV_FORMAT_NODE_ARRAY:
    case MPV_FORMAT_NODE_MAP: {
        mpv_node_list* list = node.u.list;
        for (int i = 0; i < list->num; ++i) {
            release(list->values[i]);
            // Only map nodes have a keys array, so per-item keys are freed only for maps.
            if (list->keys)
                delete[] list->keys[i];
        }
        delete[] list->keys;
        delete[] list->values;
        delete list;
        break;
    }
    default:
        break;
    }
    // Resetting the format makes a second release of the same node do nothing.
    node.format = MPV_FORMAT_NONE;
}

QVariant toVariant(const mpv_node& node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG:
        return node.u.flag != 0;
    case MPV_FORMAT_INT64:
        // Casting to qlonglong gives the variant the LongLong type whatever int64_t is on the
        // platform.
        return QVariant(static_cast<qlonglong>(node.u.int64));
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList items;
        items.reserve(node.u.list->num);
        for (int i = 0; i < node.u.list->num; ++i)
            items.append(toVariant(node.u.list->values[i]));
        return items;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        // QVariantMap::insert keeps the last value for a repeated key, so duplicate keys collapse
        // to one entry.
        for (int i = 0; i < node.u.list->num; ++i)
            map.insert(QString::fromUtf8(node.u.list->keys[i]), toVariant(node.u.list->values[i]));
        return map;
    }
    default:
        return QVariant();
    }
}

QVariant fromPropertyEvent(const mpv_event& event)
{
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    // A failed read still points at a value, one that holds nothing: the error decides.
    if (!property || !property->data || property->format == MPV_FORMAT_NONE || event.error < 0)
        return MpvErrorCode::variant(event.error);
    // Scalars arrive as a pointer to a value of the reported format; strings arrive as a pointer
    // to a char*.
    switch (property->format) {
    case MPV_FORMAT_NODE:
        return toVariant(*static_cast<const mpv_node*>(property->data));
    case MPV_FORMAT_INT64:
        return QVariant(static_cast<qlonglong>(*static_cast<const int64_t*>(property->data)));
    case MPV_FORMAT_DOUBLE:
        return *static_cast<const double*>(property->data);
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING:
        return QString::fromUtf8(*static_cast<char* const*>(property->data));
    case MPV_FORMAT_FLAG:
        return *static_cast<const int*>(property->data) != 0;
    // Formats not handled here give an invalid variant, which is distinct from an error variant.
    default:
        return QVariant();
    }
}

} // namespace MpvNode
