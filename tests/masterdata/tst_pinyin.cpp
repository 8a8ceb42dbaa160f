// Pinyin initials of names: what the search codes of products and customers are made of.
#include <QTest>

#include "masterdata/Pinyin.h"

using namespace dd;

class TestPinyin : public QObject {
    Q_OBJECT
private slots:
    // In these rows each Chinese character gives its capital initial. Latin letters and digits
    // stay as typed (the x keeps its case), while blanks, punctuation, full-width brackets and ×
    // are dropped. A character outside the basic plane, stored as a surrogate pair, still counts
    // as one character and gives H.
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("chinese") << "不锈钢螺丝"
                                 << "BXGLS";
        QTest::newRow("syllable starting with a vowel") << "爱心阀门"
                                                        << "AXFM";
        QTest::newRow("latin and digits kept as they are") << "M8螺丝x30"
                                                           << "M8LSx30";
        QTest::newRow("blanks and punctuation left out") << "杭州 恒通（管业）-2号"
                                                         << "HZHTGY2H";
        QTest::newRow("sign between numbers") << "DN25×3米"
                                              << "DN253M";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("outside the basic plane") << "𠀀A"
                                                 << "HA";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(Pinyin::initials(name), expected);
    }

    // In these rows only non-empty text made of letters and digits counts as initials; Chinese
    // characters or a blank inside make it false.
    void looksLikeInitials_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("letters") << "bxg" << true;
        QTest::newRow("letters and digits") << "M8LS" << true;
        QTest::newRow("chinese") << "螺丝" << false;
        QTest::newRow("blank inside") << "b x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void looksLikeInitials() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(Pinyin::looksLikeInitials(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestPinyin)
#include "tst_pinyin.moc"
