/*
 * Checks the conversions between QVariant and mpv's node struct in both directions. MpvOwnedNode
 * builds a node from a variant and exposes it through get(), MpvNode::toVariant reads a node back,
 * MpvNode::release frees a node made by MpvNode::fromVariant, and MpvNode::fromPropertyEvent turns
 * a property-change event into a variant. A data-driven table fixes which variant types become
 * which node format. The other tests check stored values, nesting and key order, repeated keys,
 * formats with no variant, and how an event's error field is reported.
 */
#include "media/MpvErrorCode.h"
#include "media/MpvNode.h"
#include "media/MpvOwnedNode.h"

#include <QtTest>

#include <cstring>

// Lets the test table hold mpv_format values, which QTest stores and fetches as QVariant.
Q_DECLARE_METATYPE(mpv_format)

// Variant <-> node conversion, the one place where the media engine allocates and frees by hand.
class TestMpvNode : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any test, since the error-code rows and comparisons below build
    // MpvErrorCode variants.
    void initTestCase() { MpvErrorCode::registerMetaType(); }

    void scalarFormats_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<mpv_format>("format");
        QTest::newRow("string") << QVariant(QStringLiteral("añø")) << MPV_FORMAT_STRING;
        QTest::newRow("bool") << QVariant(true) << MPV_FORMAT_FLAG;
        QTest::newRow("int") << QVariant(-5) << MPV_FORMAT_INT64;
        // mpv has no unsigned integer format, so unsigned values also land in INT64.
        QTest::newRow("uint") << QVariant(5u) << MPV_FORMAT_INT64;
        QTest::newRow("long long") << QVariant(qlonglong(1) << 40) << MPV_FORMAT_INT64;
        QTest::newRow("unsigned long long") << QVariant(qulonglong(7)) << MPV_FORMAT_INT64;
        QTest::newRow("int64_t") << QVariant::fromValue(int64_t(9)) << MPV_FORMAT_INT64;
        QTest::newRow("double") << QVariant(0.25) << MPV_FORMAT_DOUBLE;
        QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << MPV_FORMAT_NODE_ARRAY;
        QTest::newRow("variant list") << QVariant(QVariantList{1, "x"}) << MPV_FORMAT_NODE_ARRAY;
        QTest::newRow("map") << QVariant(QVariantMap{{"k", 1}}) << MPV_FORMAT_NODE_MAP;
        QTest::newRow("hash") << QVariant(QVariantHash{{"k", 1}}) << MPV_FORMAT_NODE_MAP;
        // Variants with no node mapping (empty, QSize, an error code) give an empty node rather
        // than failing.
        QTest::newRow("invalid") << QVariant() << MPV_FORMAT_NONE;
        QTest::newRow("size") << QVariant(QSize(1, 2)) << MPV_FORMAT_NONE;
        QTest::newRow("error code") << MpvErrorCode::variant(-1) << MPV_FORMAT_NONE;
    }

    void scalarFormats()
    {
        QFETCH(QVariant, value);
        QFETCH(mpv_format, format);
        MpvOwnedNode node(value);
        QCOMPARE(node.get()->format, format);
    }

    void scalarValues()
    {
        MpvOwnedNode text(QStringLiteral("añø"));
        QCOMPARE(QByteArray(text.get()->u.string), QStringLiteral("añø").toUtf8());
        MpvOwnedNode flag(false);
        QCOMPARE(flag.get()->u.flag, 0);
        // 2^50 is 1125899906842624, which fits in int64, so the unsigned value comes through
        // unchanged.
        MpvOwnedNode integer(QVariant(qulonglong(1) << 50));
        QCOMPARE(integer.get()->u.int64, int64_t(1) << 50);
        MpvOwnedNode number(-1.5);
        QCOMPARE(number.get()->u.double_, -1.5);
    }

    void nestedRoundTrip()
    {
        // Keys written out of order, with an empty list, an empty map and a null QString among the
        // values.
        const QVariantMap value{
            {"b", QVariantList{1, 2.5, "three", true, QVariantList{}}},
            {"a", QVariantMap{{"inner", QStringList{"x", "y"}}, {"empty", QVariantMap{}}}},
            {"c", QString()},
        };
        MpvOwnedNode node(value);
        QCOMPARE(node.get()->format, MPV_FORMAT_NODE_MAP);
        const mpv_node_list* list = node.get()->u.list;
        QCOMPARE(list->num, 3);
        // Keys in ascending order.
        QCOMPARE(QByteArray(list->keys[0]), QByteArray("a"));
        // QMap iterates its keys sorted, so the node follows "a", "b", "c" and not the order
        // written above.
        QCOMPARE(QByteArray(list->keys[2]), QByteArray("c"));

        const QVariant back = MpvNode::toVariant(*node.get());
        // Coming back, the int becomes qlonglong, the QStringList a QVariantList and the null
        // QString an empty one.
        const QVariantMap expected{
            {"b", QVariantList{qlonglong(1), 2.5, "three", true, QVariantList{}}},
            {"a", QVariantMap{{"inner", QVariantList{"x", "y"}}, {"empty", QVariantMap{}}}},
            {"c", QString("")},
        };
        QCOMPARE(back, QVariant(expected));
        // Variant equality can hold across numeric types, so the stored type is checked on its
        // own.
        QCOMPARE(back.toMap().value("b").toList().at(0).userType(), int(QMetaType::LongLong));
    }

    void releaseResetsFormat()
    {
        mpv_node node = MpvNode::fromVariant(QVariantList{"a", QVariantMap{{"k", "v"}}});
        // Frees the nested array and map and leaves the node as NONE; the second call on that NONE
        // node must be harmless.
        MpvNode::release(node);
        QCOMPARE(node.format, MPV_FORMAT_NONE);
        MpvNode::release(node);
        QCOMPARE(node.format, MPV_FORMAT_NONE);
    }

    void repeatedMapKeyKeepsTheLaterValue()
    {
        // A map node built by hand on the stack, pointing at local arrays, so it is never
        // released.
        mpv_node values[2];
        values[0].format = MPV_FORMAT_INT64;
        values[0].u.int64 = 1;
        values[1].format = MPV_FORMAT_INT64;
        values[1].u.int64 = 2;
        char key[] = "k";
        char* keys[2] = {key, key};
        mpv_node_list list{2, values, keys};
        mpv_node map;
        map.format = MPV_FORMAT_NODE_MAP;
        map.u.list = &list;
        // Both entries use the key "k": they are read in order and the later value, 2, wins.
        QCOMPARE(MpvNode::toVariant(map), QVariant(QVariantMap{{"k", qlonglong(2)}}));
    }

    void otherNodeFormatsAreInvalid()
    {
        mpv_node node;
        // Neither a byte array nor NONE has a variant form, so both read as an invalid QVariant.
        node.format = MPV_FORMAT_BYTE_ARRAY;
        QVERIFY(!MpvNode::toVariant(node).isValid());
        node.format = MPV_FORMAT_NONE;
        QVERIFY(!MpvNode::toVariant(node).isValid());
    }

    void propertyEvents()
    {
        // Zero-initialised so every field the conversion might read has a defined value.
        mpv_event event{};
        event.event_id = MPV_EVENT_PROPERTY_CHANGE;
        mpv_event_property property{"p", MPV_FORMAT_NONE, nullptr};
        event.data = &property;

        // With the error field set, the error comes back as an error-code variant.
        event.error = MPV_ERROR_PROPERTY_UNAVAILABLE;
        QCOMPARE(MpvNode::fromPropertyEvent(event), MpvErrorCode::variant(MPV_ERROR_PROPERTY_UNAVAILABLE));
        mpv_node nothing;
        nothing.format = MPV_FORMAT_NONE;
        property.format = MPV_FORMAT_NODE;
        property.data = &nothing; // how mpv answers a failed asynchronous read
        QCOMPARE(MpvNode::fromPropertyEvent(event), MpvErrorCode::variant(MPV_ERROR_PROPERTY_UNAVAILABLE));
        // Cleared so the cases below are read from the property data.
        event.error = 0;

        double number = 3.5;
        property.format = MPV_FORMAT_DOUBLE;
        property.data = &number;
        QCOMPARE(MpvNode::fromPropertyEvent(event), QVariant(3.5));

        int64_t integer = -4;
        property.format = MPV_FORMAT_INT64;
        property.data = &integer;
        QCOMPARE(MpvNode::fromPropertyEvent(event), QVariant(qlonglong(-4)));

        int flag = 2;
        property.format = MPV_FORMAT_FLAG;
        property.data = &flag;
        // Any non-zero flag reads as true; 2 gives true.
        QCOMPARE(MpvNode::fromPropertyEvent(event), QVariant(true));

        char text[] = "ñ";
        char* textPointer = text;
        property.format = MPV_FORMAT_STRING;
        // For STRING the data points at the char pointer, not at the characters.
        property.data = &textPointer;
        QCOMPARE(MpvNode::fromPropertyEvent(event), QVariant(QStringLiteral("ñ")));
        // OSD_STRING is read the same way as STRING.
        property.format = MPV_FORMAT_OSD_STRING;
        QCOMPARE(MpvNode::fromPropertyEvent(event), QVariant(QStringLiteral("ñ")));

        mpv_node node;
        node.format = MPV_FORMAT_STRING;
        node.u.string = text;
        // For NODE the data points at an mpv_node, converted like any other node.
        property.format = MPV_FORMAT_NODE;
        property.data = &node;
        QCOMPARE(MpvNode::fromPropertyEvent(event), QVariant(QStringLiteral("ñ")));

        property.format = MPV_FORMAT_BYTE_ARRAY;
        // A byte array in an event also gives an invalid QVariant.
        QVERIFY(!MpvNode::fromPropertyEvent(event).isValid());
    }
};

// No QApplication is created, since nothing here needs widgets or an event loop.
QTEST_APPLESS_MAIN(TestMpvNode)
#include "tst_mpvnode.moc"
