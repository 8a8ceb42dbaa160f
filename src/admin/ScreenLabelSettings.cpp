/*
 * Reads and saves the row of setlm that holds the screen settings: whether each product column is
 * shown with its caption, and each header field's caption. The two tables below fix the known
 * columns, their order, and the captions the settings screen shows. `read` turns the first row
 * into Values. `save` checks the rights and every column name, validates each caption, then writes
 * every change as one parameterized UPDATE inside a transaction.
 */
#include "ScreenLabelSettings.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

#include "Rights.h"
#include "data/Database.h"

namespace dd {

namespace {

// Pairs a setlm column with the caption the settings screen gives it.
struct Named {
    const char* column;
    const char* caption;
};

// In the order of the settings screen, with the captions it shows.
const Named kProducts[] = {
    {"采购单号", "采购单号"}, {"商品编号", "产品编号/条码"},
    {"名称", "品名"},         {"产地", "产地"},
    {"类别", "类别"},         {"其它1", "其它1"},
    {"其它2", "其它2"},       {"其它3", "其它3"},
    {"规格型号", "规格型号"}, {"单位", "单位"},
    {"数量", "数量"},         {"售价", "单价"},
    {"散数", "散数"},         {"散数单价", "散数单价"},
    {"税率", "税率"},         {"含税单价", "含税单价"},
    {"税额", "税额"},         {"折扣", "折扣"},
    {"金额", "金额"},         {"备注", "备注"},
};

const Named kHeaders[] = {
    {"客户编号", "客户编号"}, {"发货方式", "发货方式"}, {"送货车牌", "送货车牌"},
    {"收款方式", "付款方式"}, {"送货地址", "送货地址"}, {"联系电话", "联系电话"},
    {"手机", "手机"},         {"联系人", "联系人"},     {"开单人员", "开票方式"},
    {"业务员", "业务员"},     {"订单号码", "订单号码"}, {"客户备注", "备注"},
};

// The column names are Chinese UTF-8 literals, so every use goes through QString::fromUtf8.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

}  // namespace

ScreenLabelSettings::ScreenLabelSettings(Database& db, Session session)
    : m_db(db), m_session(std::move(session)) {}

ScreenLabelSettings::Values ScreenLabelSettings::read() const {
    // Only the first row is read. With no row, the record is empty and every value read from it is
    // null.
    QSqlQuery q = m_db.forwardQuery(QStringLiteral("SELECT * FROM setlm"));
    const bool any = q.next();
    const QSqlRecord row = any ? q.record() : QSqlRecord();
    Values v;
    for (const Named& p : kProducts) {
        const QVariant shown = row.value(u(p.column));
        // A null visibility counts as shown. A product's caption is read from its column name plus
        // "s": "名称" gives "名称s".
        v.products.append({u(p.column), u(p.caption), shown.isNull() || shown.toBool(),
                           row.value(u(p.column) + QLatin1Char('s')).toString().trimmed()});
    }
    for (const Named& h : kHeaders)
        v.headers.append({u(h.column), u(h.caption), row.value(u(h.column)).toString().trimmed()});
    return v;
}

Result ScreenLabelSettings::save(const Values& values) {
    // Saving needs the 界面设置 gate, which only 管理 passes.
    if (const Result allowed = Rights::check(m_session, Action::OpenInterfaceSettings); !allowed)
        return allowed;
    QStringList sets;
    Params params;
    // Validates one trimmed caption: a single line, no NUL, at most kMaxCaption characters. A
    // valid caption adds a SET clause with a bound parameter; an invalid one returns the refusal.
    const auto caption = [&](const QString& column, const QString& text) -> std::optional<Refusal> {
        const QString t = text.trimmed();
        if (t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r')) || t.contains(QChar(0)))
            return Refusal::warning(QStringLiteral("新名称只能是一行文字: %1").arg(column));
        if (t.size() > kMaxCaption)
            return Refusal::warning(
                QStringLiteral("新名称最多 %1 个字: %2").arg(kMaxCaption).arg(t));
        // Parameter names follow the count so far. One product entry adds "名称 = :p0" and then "名称s
        // = :p1".
        const QString name = QStringLiteral("p%1").arg(params.size());
        sets << QStringLiteral("%1 = :%2").arg(column, name);
        params.append({name, t});
        return std::nullopt;
    };
    for (const ProductColumn& p : values.products) {
        bool known = false;
        // Column names are written into the SQL text, not bound, so only names found in the tables
        // above get that far.
        for (const Named& n : kProducts)
            known = known || u(n.column) == p.column;
        if (!known) return Refusal::warning(QStringLiteral("没有这个栏目: %1").arg(p.column));
        const QString name = QStringLiteral("p%1").arg(params.size());
        sets << QStringLiteral("%1 = :%2").arg(p.column, name);
        params.append({name, p.shown});
        // The first refusal returns before the database is touched, so nothing from `values` is
        // saved.
        if (auto r = caption(p.column + QLatin1Char('s'), p.caption)) return *r;
    }
    for (const HeaderField& h : values.headers) {
        bool known = false;
        for (const Named& n : kHeaders)
            known = known || u(n.column) == h.column;
        if (!known) return Refusal::warning(QStringLiteral("没有这个栏目: %1").arg(h.column));
        if (auto r = caption(h.column, h.caption)) return *r;
    }
    // Empty Values save nothing and still count as done.
    if (sets.isEmpty()) return done();
    Transaction tx(m_db);
    // An update that touches no row means the setlm row is missing. The throw happens before the
    // commit.
    if (m_db.exec(QStringLiteral("UPDATE setlm SET ") + sets.join(QStringLiteral(", ")), params) ==
        0)
        throw DbError(QStringLiteral("界面设置的记录不存在 (setlm)"));
    tx.commit();
    return done();
}

}  // namespace dd
