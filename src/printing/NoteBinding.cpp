/*
 * Fills a loaded report from a NoteView. bind always sets the header and line datasets and the
 * records list, then takes one of two paths: a format that FixedGridFormats recognises is filled
 * from the map FixedGridFormats::fill returns, and any other format has its named objects written
 * from the settings row, the company header and the note. loadAndBind puts a registry lookup and
 * template load in front of bind. The report's template must already be loaded before bind,
 * because bindRecordsList inspects it.
 */
#include "NoteBinding.h"

#include <QImage>
#include <QSqlField>
#include <QSqlQuery>
#include <QTextDocumentFragment>
#include <QVariantMap>

#include "CompanyHeader.h"
#include "FormatRegistry.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "report/Report.h"

namespace dd {

namespace {

// Each record becomes a map keyed by field name; the header is passed as a one-element list, so
// xhbdbst always has exactly one row.
QList<QVariantMap> rowsOf(const QList<QSqlRecord>& records) {
    QList<QVariantMap> rows;
    rows.reserve(records.size());
    for (const QSqlRecord& r : records) {
        QVariantMap m;
        for (int i = 0; i < r.count(); ++i)
            m.insert(r.fieldName(i), r.value(i));
        rows.append(m);
    }
    return rows;
}

QString textOf(const QSqlRecord& r, const QString& column) {
    const QVariant v = r.value(column);
    // A NULL value becomes an empty string.
    return v.isNull() ? QString() : v.toString();
}

// The remark is edited as rich text; the note prints its text without formatting.
QString plainRemark(const QString& stored) {
    // mightBeRichText is a heuristic: text it does not take for markup is returned unchanged.
    if (!Qt::mightBeRichText(stored)) return stored;
    return QTextDocumentFragment::fromHtml(stored).toPlainText();
}

// Whether any object of the template reads the dataset (its name in an expression).
bool reads(const report::ReportTemplate& t, const QString& dataset) {
    // A band bound to the dataset counts, compared without case, and so does any object whose text
    // contains the name as a substring anywhere.
    for (const report::ReportBand& band : t.bands) {
        if (band.dataset.compare(dataset, Qt::CaseInsensitive) == 0) return true;
        for (const report::ReportObject& o : band.objects)
            if (o.text.contains(dataset, Qt::CaseInsensitive)) return true;
    }
    return false;
}

bool isOneOf(const QString& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (FormatRegistry::sameName(name, QString::fromUtf8(n))) return true;
    return false;
}

}  // namespace

QString NoteBinding::priceFormat(const QVariant& decimals) {
    if (decimals.isNull()) return {};
    bool ok = false;
    const int n = decimals.toInt(&ok);
    if (!ok || n < 1 || n > 8) return {};
    // arg fills the lowest placeholder, %1, so %2 stays literal: 3 gives "%2.3n". NULL, 0, 9 and
    // non-numeric values give an empty string.
    return QStringLiteral("%2.%1n").arg(n);
}

bool NoteBinding::loadAndBind(report::Report& report, const QString& formatName,
                              const NoteView& note, const BindOptions& options, QString* error) {
    const auto bytes = FormatRegistry(m_db).findTemplate(formatName);
    if (!bytes) {
        if (error) *error = QStringLiteral("报表格式\"%1\"没有报表模板").arg(formatName);
        return false;
    }
    if (!report.load(*bytes)) {
        if (error) *error = report.errorString();
        return false;
    }
    bind(report, formatName, note, options);
    return true;
}

void NoteBinding::bind(report::Report& report, const QString& formatName, const NoteView& note,
                       const BindOptions& options) {
    report.setDataset(QStringLiteral("xhbdbst"), rowsOf({note.header}));
    report.setDataset(QStringLiteral("sdbst"), rowsOf(note.lines));
    // bindRecordsList reads report.reportTemplate(), so it relies on the template loaded before
    // bind.
    bindRecordsList(report, options.recordsList);
    if (const auto member = FixedGridFormats::memberOf(formatName))
        bindFixedGrid(report, *member, note, options);
    else
        bindTemplateDriven(report, formatName, note, options);
}

void NoteBinding::bindRecordsList(report::Report& report, const RecordsList& list) {
    const QString name = QStringLiteral("dxjebDdst");
    // The list can be long (every note of a customer): read only for a template that shows it.
    if (list.sql.isEmpty() || !reads(report.reportTemplate(), name)) {
        // The dataset is set to an empty list rather than left unset, so a template that refers to
        // it still finds it, with no rows.
        report.setDataset(name, QList<QVariantMap>());
        return;
    }
    QSqlQuery q = m_db.forwardQuery(list.sql, list.params);
    report.setDataset(name, q);
}

bool NoteBinding::pricesHidden(const BindOptions& options) {
    // The direct print sets applyPriceSwitch to false, so its prices are never hidden here.
    if (!options.applyPriceSwitch || options.deskCustomer.isEmpty()) return false;
    // When several cust rows share the name, the first by psid decides; no row gives a null value,
    // read as false.
    return m_db
        .scalar(QStringLiteral("SELECT 是否打印单价 FROM cust WHERE 客户名称 = :k ORDER BY psid"),
                {{QStringLiteral("k"), options.deskCustomer}})
        .toBool();
}

void NoteBinding::bindTemplateDriven(report::Report& report, const QString& formatName,
                                     const NoteView& note, const BindOptions& options) {
    const Settings settings(m_db);
    const QSqlRecord row = settings.row();
    const CompanyHeader company = CompanyHeader::read(m_db);

    report.setVisible(QStringLiteral("gsbz"), company.printLogo);
    // The logo object is both shown and printed only when the company header asks for the logo.
    report.setPrintable(QStringLiteral("gsbz"), company.printLogo);

    // The 打印用户名 flag picks the login operator name over the stored 开单人.
    report.setText(QStringLiteral("kdr"), settings.flag(QStringLiteral("打印用户名"))
                                              ? options.operatorName
                                              : textOf(row, QStringLiteral("开单人")));
    report.setText(QStringLiteral("shr"), textOf(row, QStringLiteral("送货人")));
    report.setText(QStringLiteral("shdbz"), plainRemark(textOf(row, QStringLiteral("送货单备注"))));

    const QString format = priceFormat(row.value(QStringLiteral("小数位数")));
    // The decimal places apply to Memo22 only; the other price objects keep the template's format.
    if (!format.isEmpty()) report.setDisplayFormat(QStringLiteral("Memo22"), format);

    const bool hidePrices = pricesHidden(options);
    // Does nothing unless the customer's tick hides prices; it is called once here and again for
    // stored notes after their values are written.
    const auto hidePriceObjects = [&] {
        if (!hidePrices) return;
        // byxj: the page's own sum, printed instead of Memo29 on the pages before the last.
        for (const char* name : {"Memo22", "Memo23", "Memo29", "byxj", "dxje"})
            report.setVisible(QString::fromLatin1(name), false);
    };
    hidePriceObjects();

    report.setText(QStringLiteral("gsmc"), company.name);
    // Only the Tamsel formats get the English company name; in any other format ywmc keeps the
    // template's text.
    if (isOneOf(formatName, {"Tamsel格式", "Tamsel格式(不打单价)"}))
        report.setText(QStringLiteral("ywmc"), company.englishName);
    report.setText(QStringLiteral("gsdz"), company.address);
    report.setText(QStringLiteral("dhcz"), company.phoneLine);
    report.setPicture(QStringLiteral("gsbz"), QImage::fromData(company.logo));

    // The note's own values: as the desk shows them, or as the note was stored.
    report.setText(QStringLiteral("shrq"), note.noteDate);
    report.setText(QStringLiteral("shdno"), note.number);
    report.setText(QStringLiteral("dxje"), note.capitalsText);
    if (note.source == NoteSource::Record) hidePriceObjects();
    // The barcode uses numberField for a desk note and the stored number for a record.
    if (isOneOf(formatName, {"Brevik格式"}))
        report.setBarcodeText(QStringLiteral("shdbc"),
                              note.source == NoteSource::Desk ? note.numberField : note.number);
}

void NoteBinding::bindFixedGrid(report::Report& report, FixedGridMember member,
                                const NoteView& note, const BindOptions& options) {
    FixedGridInput in;
    in.member = member;
    in.source = note.source;
    // Line source: a stored note is read again from the database, a desk note printed from the
    // chooser re-reads the working list, and the direct print uses the view's own lines.
    if (note.source == NoteSource::Record) {
        // The stored lines in the table's own order.
        in.lines = FixedGridFormats::recordLines(m_db, note.number);
    } else if (options.fromChooser) {
        in.lines = FixedGridFormats::deskLines(m_db, note.customer, true);
    } else {
        in.lines = note.lines;
    }
    in.header = note.header;
    in.total = note.total;
    in.noteDate = note.noteDate;
    in.numberField = note.numberField;
    in.capitalsText = note.capitalsText;
    in.salesman = options.salesman;
    in.operatorName = options.operatorName;
    in.company = CompanyHeader::read(m_db);

    const FixedGridFill fill = FixedGridFormats::fill(in);
    // Every entry in the visible map sets both visibility and printing, so an object hidden here
    // is also left off paper.
    for (auto it = fill.visible.cbegin(); it != fill.visible.cend(); ++it) {
        report.setVisible(it.key(), it.value());
        report.setPrintable(it.key(), it.value());
    }
    for (auto it = fill.texts.cbegin(); it != fill.texts.cend(); ++it)
        report.setText(it.key(), it.value());
    for (auto it = fill.pictures.cbegin(); it != fill.pictures.cend(); ++it)
        report.setPicture(it.key(), QImage::fromData(it.value()));
}

}  // namespace dd
