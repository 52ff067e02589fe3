// The translator page: the listing follows every change of the hex box.
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "codec/hex_text.h"
#include "page_driver.h"
#include "test_classes.h"
#include "ui/long_text_edit.h"
#include "ui/text_rows_view.h"
#include "ui/translator_page.h"

namespace jrv {
namespace {

const std::string PING_LISTING = "第 0 字节 [ 0XC0 ] // 消息类型 - Ping消息\r\n第 1 字节 [ 0X00 ] // 消息长度 - 0\r\n";

}  // namespace

class CTranslatorPageTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        page_ = std::make_unique<CTranslatorPage>();
        page_->resize(900, 600);
        page_->show();
        QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    }
    void cleanup() { page_.reset(); }

    void TypingAPingOneDigitAtATime() {
        QVERIFY(page_->AnalysisText().empty());
        const std::string expected[] = {
            "十六进制字符串不符合规则!",
            "第 0 字节 [ 0XC0 ] // 消息类型 - Ping消息\r\n第 1 字节 [ 无 ] // 出错 - 缺失消息长度\r\n",
            "十六进制字符串不符合规则!",
            PING_LISTING,
        };
        const char digits[] = "C000";
        for (int i = 0; i < 4; ++i) {
            QTest::keyClicks(HexBox(), QString(QLatin1Char(digits[i])));
            QCOMPARE(page_->AnalysisText(), expected[i]);
            QCOMPARE(AnalysisView()->AllText(), expected[i]);
        }
        QCOMPARE(HexBox()->Text(), std::string("C000"));  // the box keeps its own text

        QTest::keyClick(HexBox(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(HexBox(), Qt::Key_Backspace);
        QCOMPARE(page_->AnalysisText(), std::string("第 0 字节 [ 无 ] // 出错 - 缺失消息类型\r\n"));
    }

    void PastedTextsOfThePages_data() {
        QTest::addColumn<QString>("pasted");
        QTest::newRow("as the pages show packets") << "0XC0 0X00 ";
        QTest::newRow("lower case prefixes") << "0xc0 0x00";
        QTest::newRow("copied from a log, with line breaks") << "0XC0\r\n 0X00 \r\n\r\n";
    }
    void PastedTextsOfThePages() {
        QFETCH(QString, pasted);
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(HexBox(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(page_->AnalysisText(), PING_LISTING);
    }

    void ALongPacketIsListedWhole() {
        // A push data of 6000 bytes: its data block is one listing line of 30,000 characters.
        std::vector<uint8_t> packet = {0x30, 0xF4, 0x2E, 0x00, 0x02, 'd', '1'};
        for (int i = 0; i < 6000; ++i) packet.push_back(static_cast<uint8_t>(i));
        QApplication::clipboard()->setText(QString::fromStdString(BytesToHexText(packet)));
        QTest::keyClick(HexBox(), Qt::Key_V, Qt::ControlModifier);
        const std::string& listing = page_->AnalysisText();
        QVERIFY(listing.find(BytesToHexText(std::span(packet).subspan(7))) != std::string::npos);
        QVERIFY(listing.find("出错") == std::string::npos);
        AnalysisView()->setFocus();
        QTest::keyClick(AnalysisView(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(AnalysisView(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text().toStdString(), listing);
    }

private:
    CLongTextEdit* HexBox() const { return Find<CLongTextEdit>(*page_, "hexBox"); }
    CTextRowsView* AnalysisView() const { return Find<CTextRowsView>(*page_, "analysisBox"); }

    std::unique_ptr<CTranslatorPage> page_;
};

JRV_REGISTER_TEST(CTranslatorPageTest);

}  // namespace jrv

#include "translator_page_test.moc"
