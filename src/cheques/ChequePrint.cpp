/*
 * Maps each cheque variant to its marker, menu text and template file name, and turns a cheque
 * record into the texts a template's named objects receive. prepare loads the variant's template
 * through TemplateFiles and parses it into a report::Report. It then hands the report to fill,
 * which writes each text from texts by object name and gives an empty zpbj picture the drawn blank
 * cheque. variantNamed is the reverse lookup over the same three names, so variants() and the
 * three switches must cover the same enumerators.
 */
#include "cheques/ChequePrint.h"

#include "cheques/ChequePicture.h"
#include "cheques/Cheques.h"
#include "cheques/TemplateFiles.h"

namespace dd {

// The print menu lists its items in this order, and variantNamed tries the variants in this order.
QList<ChequeVariant> ChequePrint::variants() {
    return {ChequeVariant::Landscape, ChequeVariant::Portrait, ChequeVariant::NoStubLandscape,
            ChequeVariant::NoStubPortrait};
}

QString ChequePrint::marker(ChequeVariant v) {
    switch (v) {
        case ChequeVariant::Landscape:
            return QStringLiteral("横打");
        case ChequeVariant::Portrait:
            return QStringLiteral("纵打");
        case ChequeVariant::NoStubLandscape:
            return QStringLiteral("无存根横打");
        case ChequeVariant::NoStubPortrait:
            return QStringLiteral("无存根纵打");
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer; the
    // result is then an empty string.
    return {};
}

QString ChequePrint::menuText(ChequeVariant v) {
    switch (v) {
        case ChequeVariant::Landscape:
            return QStringLiteral("支票打印(横打)");
        case ChequeVariant::Portrait:
            return QStringLiteral("支票打印(纵打)");
        case ChequeVariant::NoStubLandscape:
            return QStringLiteral("无存根支票打印(横打)");
        case ChequeVariant::NoStubPortrait:
            return QStringLiteral("无存根支票打印(纵打)");
    }
    return {};
}

// prepare and the designer both find the template under this name; variantNamed also accepts it
// without its four-character extension.
QString ChequePrint::fileName(ChequeVariant v) {
    switch (v) {
        case ChequeVariant::Landscape:
            return QStringLiteral("gsxjhd.xml");
        case ChequeVariant::Portrait:
            return QStringLiteral("gsxjzd.xml");
        case ChequeVariant::NoStubLandscape:
            return QStringLiteral("wcgzphd.xml");
        case ChequeVariant::NoStubPortrait:
            return QStringLiteral("wcgzpzd.xml");
    }
    return {};
}

bool ChequePrint::hasStub(ChequeVariant v) {
    return v == ChequeVariant::Landscape || v == ChequeVariant::Portrait;
}

bool ChequePrint::isPortrait(ChequeVariant v) {
    return v == ChequeVariant::Portrait || v == ChequeVariant::NoStubPortrait;
}

// Surrounding spaces are dropped first. Marker and menu text must match exactly, while the file
// name matches in any case, with or without ".xml": " GSXJHD " trims to "GSXJHD", which equals
// chopped "gsxjhd" ignoring case, giving Landscape. The first match in variants() order wins.
std::optional<ChequeVariant> ChequePrint::variantNamed(const QString& name) {
    const QString n = name.trimmed();
    for (ChequeVariant v : variants()) {
        const QString file = fileName(v);
        if (n == marker(v) || n == menuText(v) || n.compare(file, Qt::CaseInsensitive) == 0 ||
            n.compare(file.chopped(4), Qt::CaseInsensitive) == 0)
            return v;
    }
    return std::nullopt;
}

QHash<QString, QString> ChequePrint::texts(const QVariantMap& cheque, ChequeVariant v,
                                           const QString& password) {
    // A column missing from the cheque map gives an empty text rather than leaving the object out.
    auto col = [&](const char* c) { return cheque.value(QString::fromUtf8(c)).toString(); };
    const QString currency = col("币别");
    // The amount is parsed once and feeds both the figures (jexx) and the stub amount (cje), each
    // formatted for the currency.
    const std::optional<double> amount = Cheques::amountOf(cheque);
    QHash<QString, QString> t;
    t.insert(QStringLiteral("yxmc"), col("银行名称"));
    t.insert(QStringLiteral("yyd"), col("日期年大"));
    t.insert(QStringLiteral("mmd"), col("日期月大"));
    t.insert(QStringLiteral("ddd"), col("日期日大"));
    t.insert(QStringLiteral("fkh"), col("付款行名称"));
    t.insert(QStringLiteral("cprzh"), col("出票人帐号"));
    t.insert(QStringLiteral("skr"), col("收款人"));
    t.insert(QStringLiteral("jedx"), col("金额大写"));
    if (const auto digits = Cheques::digitAmount(currency, amount))
        t.insert(QStringLiteral("jexx"), *digits);
    t.insert(QStringLiteral("yt"), col("用途"));
    // The password goes only into this hash; nothing here writes it into the cheque map.
    t.insert(QStringLiteral("mm"), password);
    // cskr and cyt repeat the payee and purpose columns on the stub. Unlike jexx, cje is inserted
    // for every stub variant whatever stubAmount returns.
    if (hasStub(v)) {
        t.insert(QStringLiteral("cgyx"), col("存根银行"));
        t.insert(QStringLiteral("fjxx1"), col("附加信息1"));
        t.insert(QStringLiteral("fjxx2"), col("附加信息2"));
        t.insert(QStringLiteral("fjxx3"), col("附加信息3"));
        t.insert(QStringLiteral("yyx"), col("日期年小"));
        t.insert(QStringLiteral("mmx"), col("日期月小"));
        t.insert(QStringLiteral("ddx"), col("日期日小"));
        t.insert(QStringLiteral("cskr"), col("收款人"));
        t.insert(QStringLiteral("cje"), Cheques::stubAmount(currency, amount));
        t.insert(QStringLiteral("cyt"), col("用途"));
        t.insert(QStringLiteral("zg"), col("单位主管"));
        t.insert(QStringLiteral("hj"), col("会计"));
    }
    return t;
}

// Each entry of texts is passed to report.setText under its object name. Then each object named
// zpbj that is a picture without an image gets the blank cheque drawn to match the variant's stub
// and orientation. A picture the template already carries is kept.
void ChequePrint::fill(report::Report& report, const QVariantMap& cheque, ChequeVariant v,
                       const QString& password) {
    const QHash<QString, QString> t = texts(cheque, v, password);
    for (auto it = t.begin(); it != t.end(); ++it)
        report.setText(it.key(), it.value());
    for (report::ReportObject* o : report.reportTemplate().objects(QStringLiteral("zpbj")))
        if (o->kind == report::ObjectKind::Picture && o->picture.isNull())
            o->setPicture(ChequePicture::draw(hasStub(v), isPortrait(v)));
}

// A refusal from TemplateFiles is passed on unchanged. XML that Report::load rejects becomes a
// warning naming the file path and the parser's error. Only a template that loaded is filled.
Outcome<report::Report> ChequePrint::prepare(const QString& folder, ChequeVariant v,
                                             const QVariantMap& cheque, const QString& password) {
    const auto loaded = TemplateFiles(folder).load(fileName(v));
    if (!loaded) return loaded.refusal();
    report::Report r;
    if (!r.load(loaded->xml))
        return Refusal::warning(
            QStringLiteral("报表格式 %1 无法载入:\n%2").arg(loaded->path, r.errorString()));
    fill(r, cheque, v, password);
    return r;
}

}  // namespace dd
