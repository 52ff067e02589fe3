/*
 * Supplies the program's main(), which runs a class without tests.
 */
#include <QTest>
class CPlaceholderTest : public QObject { Q_OBJECT };
QTEST_MAIN(CPlaceholderTest)
#include "ui_tests.moc"
