/*
 * Fills the cells of the delivery-note forms printed on pre-printed paper. memberOf() maps a
 * format name to one of the three members. deskLines() or recordLines() fetch the lines, and
 * fill() turns a FixedGridInput into texts, visibility and pictures keyed by template object name.
 * Line cells are named by a column prefix and a row number. The value forms quantity(), money(),
 * digitString(), yenTotal() and capitalCells() shape every number the forms print.
 */
#include "FixedGridFormats.h"

#include <QSqlQuery>
#include <cmath>
#include <functional>

#include "FormatRegistry.h"
#include "data/Database.h"

namespace dd {

namespace {

// A column's text; numbers in the general form so 2.0 prints "2", NULL as empty text.
QString plain(const QSqlRecord& r, const QString& column) {
    const QVariant v = r.value(column);
    if (v.isNull()) return {};
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return FixedGridFormats::quantity(v.toDouble());
        default:
            return v.toString();
    }
}

// The number goes through the given form; a value that does not convert to a double, such as text,
// is shown as stored rather than as 0.
QString numberCell(const QSqlRecord& r, const QString& column, QString (*form)(double)) {
    const QVariant v = r.value(column);
    if (v.isNull()) return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? form(d) : v.toString();
}

// A line cell's name is its column prefix followed by the row number: prefix "je" in row 3 is
// "je3".
QString cell(const QString& column, int row) {
    return column + QString::number(row);
}

// Empty text is written into every row cell from 1 to `rows`, which blanks the template's own
// text. Lines written later replace these entries, and rows without a line stay empty.
void clearRows(FixedGridFill& f, const QStringList& columns, int rows) {
    for (int row = 1; row <= rows; ++row)
        for (const QString& c : columns)
            f.texts.insert(cell(c, row), QString());
}

// When capitalCells gives nothing, no m cell is written and each keeps the template's text;
// otherwise entry i goes to cell m(i+1), so eight entries fill m1 to m8.
void capitals(FixedGridFill& f, double total) {
    if (const auto cells = FixedGridFormats::capitalCells(total))
        for (int i = 0; i < cells->size(); ++i)
            f.texts.insert(cell(QStringLiteral("m"), i + 1), cells->at(i));
}

// Keldor's product cell in desk mode: name and model joined by " / ", or the one present.
QString nameAndModel(const QSqlRecord& r) {
    const QVariant name = r.value(QStringLiteral("名称"));
    const QVariant model = r.value(QStringLiteral("规格型号"));
    // Both NULL gives empty text.
    if (name.isNull()) return model.isNull() ? QString() : model.toString();
    if (model.isNull()) return name.toString();
    return name.toString() + QStringLiteral(" / ") + model.toString();
}

// What one cell of a line row shows, computed from the line.
using CellValue = std::function<QString(const QSqlRecord&)>;

// The column name is turned into a QString once, when the cell value is made, not for each line.
CellValue textOf(const char* column) {
    return [c = QString::fromUtf8(column)](const QSqlRecord& r) { return plain(r, c); };
}

CellValue numberOf(const char* column, QString (*form)(double)) {
    return [c = QString::fromUtf8(column), form](const QSqlRecord& r) {
        return numberCell(r, c, form);
    };
}

// Writes the first `maxRows` lines into the cells prefix1, prefix2, …; further lines are dropped.
void fillRows(FixedGridFill& f, const FixedGridInput& in, int maxRows,
              const QList<std::pair<const char*, CellValue>>& cells) {
    const int rows = int(std::min<qsizetype>(in.lines.size(), maxRows));
    for (int k = 1; k <= rows; ++k)
        for (const auto& [prefix, value] : cells)
            f.texts.insert(cell(QString::fromUtf8(prefix), k), value(in.lines[k - 1]));
}

void fillKeldorRows(FixedGridFill& f, const FixedGridInput& in) {
    // In desk mode the p cell joins name and model and the g cell shows the remark; in record mode
    // p and g show name and model apart.
    const bool desk = in.source == NoteSource::Desk;
    fillRows(f, in, 6,
             {{"d", textOf("商品编号")},
              {"p", desk ? CellValue(nameAndModel) : textOf("名称")},
              {"g", textOf(desk ? "备注" : "规格型号")},
              {"w", textOf("单位")},
              {"s", numberOf("数量", FixedGridFormats::quantity)},
              {"j", numberOf("售价", FixedGridFormats::money)},
              {"je", numberOf("金额", FixedGridFormats::digitString)}});
}

// Four rows, and the amount cell keeps the two-decimal money form where the six-row forms use the
// digit string.
void fillOstrinRows(FixedGridFill& f, const FixedGridInput& in) {
    fillRows(f, in, 4,
             {{"js", textOf("散数")},
              {"p", textOf("名称")},
              {"g", textOf("规格型号")},
              {"w", textOf("单位")},
              {"s", numberOf("数量", FixedGridFormats::quantity)},
              {"j", numberOf("售价", FixedGridFormats::money)},
              {"je", numberOf("金额", FixedGridFormats::money)}});
}

void fillVarnelRows(FixedGridFill& f, const FixedGridInput& in) {
    fillRows(f, in, 6,
             {{"d", textOf("采购单号")},
              {"p", textOf("名称")},
              {"g", textOf("规格型号")},
              {"w", textOf("单位")},
              {"s", numberOf("数量", FixedGridFormats::quantity)},
              {"j", numberOf("售价", FixedGridFormats::money)},
              {"je", numberOf("金额", FixedGridFormats::digitString)}});
}

// A header value written only when the stored column is not NULL.
void insertWhenSet(FixedGridFill& f, const QString& object, const QSqlRecord& r,
                   const QString& column) {
    // A NULL column writes nothing, so the object keeps the template's text.
    if (!r.value(column).isNull()) f.texts.insert(object, plain(r, column));
}

}  // namespace

std::optional<FixedGridMember> FixedGridFormats::memberOf(const QString& formatName) {
    const auto is = [&](const char* n) {
        return FormatRegistry::sameName(formatName, QString::fromUtf8(n));
    };
    // Two registry names print as the same member.
    if (is("Keldor送货格式") || is("Keldor收据格式")) return FixedGridMember::Keldor;
    if (is("Ostrin格式(套打)")) return FixedGridMember::Ostrin;
    if (is("Varnel格式(套打)")) return FixedGridMember::Varnel;
    return std::nullopt;
}

int FixedGridFormats::rowCount(FixedGridMember member) {
    // Must agree with the row counts that fill() clears and writes: four for Ostrin, six for the
    // others.
    return member == FixedGridMember::Ostrin ? 4 : 6;
}

QString FixedGridFormats::quantity(double v) {
    // Fifteen significant digits in the 'g' form drop trailing zeros, so 2.50 gives "2.5";
    // negative zero would print "-0" and is shown as "0".
    const QString s = QString::number(v, 'g', 15);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString FixedGridFormats::money(double v) {
    const QString s = QString::number(v, 'f', 2);
    // A small negative such as -0.001 rounds to "-0.00", which is shown as "0.00".
    return s == QLatin1String("-0.00") ? QStringLiteral("0.00") : s;
}

QString FixedGridFormats::digitString(double v) {
    // The cut keeps the leading digits: 12345678.9 gives "1234567890", cut to "123456789".
    return money(v).remove(QLatin1Char('.')).left(9);
}

QString FixedGridFormats::yenTotal(double v) {
    return QStringLiteral("￥") + money(v);
}

QString FixedGridFormats::digitCapital(int digit) {
    static const char* const capitals[] = {"零", "壹", "貳", "叁", "肆",
                                           "伍", "陆", "柒", "捌", "玖"};
    // A value outside 0 to 9 gives empty text; capitalCells passes only digit characters of a
    // money string.
    return (digit >= 0 && digit <= 9) ? QString::fromUtf8(capitals[digit]) : QString();
}

std::optional<QList<QString>> FixedGridFormats::capitalCells(double total) {
    if (!std::isfinite(total)) return std::nullopt;
    const QString absText = money(std::fabs(total));
    // The sign is judged after rounding: -0.004 formats as "0.00", counts as not negative and gets
    // no "负".
    const bool negative = total < 0 && absText != QLatin1String("0.00");
    const QString whole = absText.section(QLatin1Char('.'), 0, 0);
    const QString fen = absText.section(QLatin1Char('.'), 1, 1);
    const int places = negative ? 5 : 6;  // a negative total gives m1 to its sign
    // One million gives whole "1000000", seven digits against six places, so nothing; -100000
    // gives six digits against five places, also nothing.
    if (whole.size() > places) return std::nullopt;
    // 1234.5 gives whole "1234" and fen "50", so the digits are "00123450" and the cells 零零壹貳叁肆伍零.
    // -12.3 gives five places, digits "0001230", and the cells 负 then 零零零壹貳叁零. Each case gives
    // eight cells.
    const QString digits = whole.rightJustified(places, QLatin1Char('0')) + fen;
    QList<QString> cells;
    if (negative) cells.append(QStringLiteral("负"));
    for (QChar c : digits)
        cells.append(digitCapital(c.digitValue()));
    return cells;
}

FixedGridFill FixedGridFormats::fill(const FixedGridInput& in) {
    FixedGridFill f;
    const bool desk = in.source == NoteSource::Desk;
    const QSqlRecord& h = in.header;
    // Desk mode takes the date text on the screen and record mode the header's 日期; customer and
    // address come from the header in both.
    const QString noteDate = desk ? in.noteDate : plain(h, QStringLiteral("日期"));
    const QString customer = plain(h, QStringLiteral("客户名称"));
    const QString address = plain(h, QStringLiteral("送货地址"));

    switch (in.member) {
        case FixedGridMember::Keldor:
            // The six line rows are blanked before the lines are written, so unused rows print
            // empty.
            clearRows(
                f,
                {QStringLiteral("d"), QStringLiteral("p"), QStringLiteral("g"), QStringLiteral("w"),
                 QStringLiteral("s"), QStringLiteral("j"), QStringLiteral("je")},
                6);
            // mxx is blanked first and replaced by the yen total once the rows and capitals are
            // written.
            f.texts.insert(QStringLiteral("mxx"), QString());
            // The logo's visibility follows the setting, and the picture is supplied whatever the
            // setting.
            f.visible.insert(QStringLiteral("gsbz"), in.company.printLogo);
            f.texts.insert(QStringLiteral("gsmc"), in.company.name);
            f.texts.insert(QStringLiteral("wz"), in.company.webAddress);
            f.texts.insert(QStringLiteral("gsdz"), in.company.address);
            f.texts.insert(QStringLiteral("dhcz"), in.company.phoneLine);
            f.texts.insert(QStringLiteral("kfmc"), customer);
            f.texts.insert(QStringLiteral("shdz"), address);
            f.texts.insert(QStringLiteral("shrq"), noteDate);
            f.pictures.insert(QStringLiteral("gsbz"), in.company.logo);
            // Desk mode always writes 订单号码, as empty text when NULL; record mode writes only a set
            // 其它1 and otherwise keeps the template's text.
            if (desk)
                f.texts.insert(QStringLiteral("ddno"), plain(h, QStringLiteral("订单号码")));
            else
                insertWhenSet(f, QStringLiteral("ddno"), h, QStringLiteral("其它1"));
            fillKeldorRows(f, in);
            capitals(f, in.total);
            f.texts.insert(QStringLiteral("mxx"), yenTotal(in.total));
            break;

        case FixedGridMember::Ostrin:
            clearRows(f,
                      {QStringLiteral("js"), QStringLiteral("p"), QStringLiteral("g"),
                       QStringLiteral("w"), QStringLiteral("s"), QStringLiteral("j"),
                       QStringLiteral("je")},
                      4);
            f.texts.insert(QStringLiteral("mxx"), QString());
            // Desk mode takes the number field on the screen; record mode takes the header's 送货单号.
            f.texts.insert(QStringLiteral("shdno"),
                           desk ? in.numberField : plain(h, QStringLiteral("送货单号")));
            f.texts.insert(QStringLiteral("kfmc"), customer);
            f.texts.insert(QStringLiteral("shdz"), address);
            f.texts.insert(QStringLiteral("shrq"), noteDate);
            // In record mode lxr comes from 其它1 and xslx from 其它2, each only when set.
            if (desk) {
                f.texts.insert(QStringLiteral("lxr"), plain(h, QStringLiteral("联系人")));
            } else {
                insertWhenSet(f, QStringLiteral("xslx"), h, QStringLiteral("其它2"));
                insertWhenSet(f, QStringLiteral("lxr"), h, QStringLiteral("其它1"));
            }
            f.texts.insert(QStringLiteral("lxdh"), plain(h, QStringLiteral("联系电话")));
            fillOstrinRows(f, in);
            // Desk mode prints the capitals text shown under the working list; record mode prints
            // the header's stored 大写金额.
            f.texts.insert(QStringLiteral("dxje"),
                           desk ? in.capitalsText : plain(h, QStringLiteral("大写金额")));
            f.texts.insert(QStringLiteral("mxx"), yenTotal(in.total));
            f.texts.insert(QStringLiteral("ywy"), in.salesman);
            f.texts.insert(QStringLiteral("kdry"), in.operatorName);
            break;

        // No rows are cleared here, so cells of rows without a line keep the template's text.
        case FixedGridMember::Varnel:
            f.texts.insert(QStringLiteral("kfmc"), customer);
            f.texts.insert(QStringLiteral("shdz"), address);
            if (desk) f.texts.insert(QStringLiteral("rem"), plain(h, QStringLiteral("备注")));
            // The date text is "2026年12月12日": year digits 3-4, month 6-7, day 9-10.
            f.texts.insert(QStringLiteral("yy"), noteDate.mid(2, 2));
            f.texts.insert(QStringLiteral("mm"), noteDate.mid(5, 2));
            f.texts.insert(QStringLiteral("dd"), noteDate.mid(8, 2));
            fillVarnelRows(f, in);
            capitals(f, in.total);
            f.texts.insert(QStringLiteral("mxx"), yenTotal(in.total));
            // Each of these nine cells gets "√" whatever the note holds, as ts and sl get fixed
            // texts.
            for (const char* tick : {"xj", "yj", "zp", "rmb", "gb", "my", "bhs", "ps", "zzs"})
                f.texts.insert(QString::fromLatin1(tick), QStringLiteral("√"));
            f.texts.insert(QStringLiteral("ts"), QStringLiteral("30"));
            f.texts.insert(QStringLiteral("sl"), QStringLiteral("17%"));
            break;
    }
    return f;
}

namespace {

// Copies each row's record while the query moves forward; an empty result gives an empty list.
QList<QSqlRecord> records(QSqlQuery q) {
    QList<QSqlRecord> out;
    while (q.next())
        out.append(q.record());
    return out;
}

}  // namespace

QList<QSqlRecord> FixedGridFormats::deskLines(Database& db, const QString& customer,
                                              bool fromChooser) {
    // The condition is one of two fixed texts placed with arg(), while the customer is bound as
    // :kmc. From the chooser a line needs a positive 数量 or 散数; from the direct print any nonzero
    // 数量 counts.
    const QString filter = fromChooser ? QStringLiteral("(数量 > 0 OR 散数 > 0)")
                                       : QStringLiteral("(数量 > 0 OR 数量 < 0)");
    return records(
        db.query(QStringLiteral("SELECT * FROM cust_sp WHERE %1 AND 客户名称 = :kmc ORDER BY id")
                     .arg(filter),
                 {{QStringLiteral("kmc"), customer}}));
}

QList<QSqlRecord> FixedGridFormats::recordLines(Database& db, const QString& number) {
    // Ordered by sid, the order in which the lines were stored.
    return records(db.query(QStringLiteral("SELECT * FROM shdsp WHERE 送货单号 = :n ORDER BY sid"),
                            {{QStringLiteral("n"), number}}));
}

}  // namespace dd
