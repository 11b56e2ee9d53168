// What a handed-over launch's startup id is read as: the click's time it
// ends with, and the text that ends the launch for the desktop's monitor.
#include "platform/launchfeedback.h"

#include <QtTest>

// Runs two functions over tables of startup ids: startupIdTime, which reads a number from an id's
// end, and startupRemoveMessage, which builds the text sent for it. Neither test keeps state.
class TestLaunchFeedback : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timeIsTheIdsLastPart_data();
    void timeIsTheIdsLastPart();
    void removalQuotesTheId_data();
    void removalQuotesTheId();
};

void TestLaunchFeedback::timeIsTheIdsLastPart_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<uint>("time");
    QTest::newRow("launcher's id") << "gnome-shell/eog/1234-5-host_TIME12345" << 12345u;
    QTest::newRow("the last of two marks") << "a_TIME1_TIME77" << 77u;
    // The time is an unsigned 32-bit number, so 4294967295 is the last value accepted; one more
    // gives 0, the same answer as for no time at all.
    QTest::newRow("largest server time") << "x_TIME4294967295" << 4294967295u;
    QTest::newRow("beyond a server time") << "x_TIME4294967296" << 0u;
    QTest::newRow("no time") << "launch-1" << 0u;
    QTest::newRow("mark without digits") << "launch_TIME" << 0u;
    QTest::newRow("mark not at the end") << "x_TIME12-host" << 0u;
    // Qt's own number parsing accepts a leading plus, so the digits need a check of their own.
    QTest::newRow("sign") << "x_TIME+12" << 0u;
    QTest::newRow("mark in lower case") << "x_time12" << 0u;
}

void TestLaunchFeedback::timeIsTheIdsLastPart() {
    QFETCH(QString, id);
    QFETCH(uint, time);
    QCOMPARE(startupIdTime(id), time);
}

void TestLaunchFeedback::removalQuotesTheId_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("plain") << "host-1_TIME5" << QByteArray(R"(remove: ID="host-1_TIME5")");
    // Quotes and backslashes each get a backslash in front; spaces stay as they are inside the
    // quotes.
    QTest::newRow("space, quotes and backslash")
        << R"(a "b" \c d)" << QByteArray(R"(remove: ID="a \"b\" \\c d")");
    QTest::newRow("beyond ASCII, as UTF-8")
        << QString::fromUtf8("Fr\u00fchling") << QByteArray("remove: ID=\"Fr\xc3\xbchling\"");
}

void TestLaunchFeedback::removalQuotesTheId() {
    QFETCH(QString, id);
    QFETCH(QByteArray, message);
    QCOMPARE(startupRemoveMessage(id), message);
}

QTEST_APPLESS_MAIN(TestLaunchFeedback)
#include "test_launchfeedback.moc"
