/*
 * Checks and stores the settings-row columns listed in fields(). show() reads them for display,
 * and parse() turns command-line text into a typed value. save() checks every value, checks the
 * numbering rule against its prefix, and writes them all in one transaction. parse() ends in
 * checked() for every kind except Picture, so the range, length and line rules live in one place;
 * save() picks parse() or checked() for each value depending on whether it arrived as text.
 */
#include "SystemSettings.h"

#include <QSqlRecord>
#include <algorithm>

#include "Rights.h"
#include "data/Database.h"
#include "data/Settings.h"

namespace dd {

namespace {

// kMaxPrefix bounds 自定格式 only; kMaxDecimals is the upper bound for 小数位数, matching the dialog's
// 0..6 spin box.
constexpr int kMaxPrefix = 20;
constexpr int kMaxDecimals = 6;

Refusal refusal(const QString& text) {
    return Refusal::warning(text);
}

}  // namespace

const QList<SystemSettings::Field>& SystemSettings::fields() {
    // Built once on the first call and kept for the program's life, so field() can hand out
    // pointers into it.
    static const QList<Field> all = [] {
        QList<Field> f;
        for (const char* c : {"中文名称", "中文简称", "英文名称", "公司地址", "公司电话",
                              "公司传真", "公司网址", "公司邮箱", "手机", "联系人", "qq"})
            f.append({QString::fromUtf8(c), Kind::Text});
        f.append({QStringLiteral("公司图标"), Kind::Picture});
        f.append({QStringLiteral("是否打印标志"), Kind::Flag});
        f.append({QStringLiteral("月天格式"), Kind::Rule});
        f.append({QStringLiteral("自定格式"), Kind::Text});
        f.append({QStringLiteral("是否生成单号"), Kind::Flag});
        f.append({QStringLiteral("小数位数"), Kind::Integer});
        f.append({QStringLiteral("开单人"), Kind::Text});
        f.append({QStringLiteral("送货人"), Kind::Text});
        f.append({QStringLiteral("送货单备注"), Kind::LongText});
        for (const char* c : {"是否删除", "打印用户名", "不显示单价", "标准主题",
                              "是否追加进货商品", "是否追加", "是否显示客户"})
            f.append({QString::fromUtf8(c), Kind::Flag});
        f.append({QStringLiteral("数量上限"), Kind::Number});
        f.append({QStringLiteral("单价上限"), Kind::Number});
        return f;
    }();
    return all;
}

// Linear search by exact column name; it gives nullptr for any column not listed, which parse()
// and save() turn into a refusal.
const SystemSettings::Field* SystemSettings::field(const QString& column) {
    for (const Field& f : fields())
        if (f.column == column) return &f;
    return nullptr;
}

QStringList SystemSettings::rules() {
    return {Settings::ruleMonthly(), Settings::ruleDaily(), Settings::ruleCustom(),
            Settings::ruleMonthlyRunning()};
}

SystemSettings::SystemSettings(Database& db, Session session)
    : m_db(db), m_session(std::move(session)) {}

SystemSettings::Values SystemSettings::show() const {
    const QSqlRecord row = Settings(m_db).row();
    Values values;
    for (const Field& f : fields()) {
        QVariant v = row.value(f.column);
        // The picture is reported as its byte count (0 for a null column), and a null flag as
        // false.
        if (f.kind == Kind::Picture) v = v.isNull() ? 0 : v.toByteArray().size();
        if (f.kind == Kind::Flag) v = !v.isNull() && v.toBool();
        values.append({f.column, v});
    }
    return values;
}

Outcome<QVariant> SystemSettings::parse(const QString& column, const QString& text) const {
    const Field* f = field(column);
    if (!f) return refusal(QStringLiteral("没有可设置的栏目 %1").arg(column));
    // Flags and numbers use the trimmed text; Text, LongText and Rule get the untrimmed text and
    // checked() decides about trimming, so a LongText keeps its outer spaces.
    const QString t = text.trimmed();
    switch (f->kind) {
        case Kind::Flag: {
            // Matched without case, so "YES" and "T" both mean yes; any other word, including an
            // empty one, is refused.
            static const QStringList yes = {"1", "true", "yes", "是", "y", "t"};
            static const QStringList no = {"0", "false", "no", "否", "n", "f"};
            if (yes.contains(t, Qt::CaseInsensitive)) return QVariant(true);
            if (no.contains(t, Qt::CaseInsensitive)) return QVariant(false);
            return refusal(QStringLiteral("%1 只能是 1 (是) 或 0 (否)").arg(column));
        }
        case Kind::Integer: {
            bool ok = false;
            // toInt rejects "2.5" and "", so the decimal count must be whole digits before
            // checked() tests its range.
            const int v = t.toInt(&ok);
            if (!ok) return refusal(QStringLiteral("%1 须是整数").arg(column));
            return checked(*f, v);
        }
        case Kind::Number: {
            // Empty text becomes a null value, which checked() stores as a null double.
            if (t.isEmpty()) return checked(*f, QVariant());
            bool ok = false;
            const double v = t.toDouble(&ok);
            if (!ok) return refusal(QStringLiteral("%1 须是数字").arg(column));
            return checked(*f, v);
        }
        case Kind::Picture:
            return refusal(QStringLiteral("公司图标请在系统设置画面中加入"));
        default:
            return checked(*f, text);
    }
}

Outcome<QVariant> SystemSettings::checked(const Field& f, const QVariant& value) const {
    switch (f.kind) {
        case Kind::Text:
        case Kind::LongText: {
            // Only one-line Text is trimmed; LongText is stored exactly as given, line breaks
            // included.
            const QString text =
                f.kind == Kind::Text ? value.toString().trimmed() : value.toString();
            if (text.contains(QChar(0)))
                return refusal(QStringLiteral("%1 不能含有空字符").arg(f.column));
            if (f.kind == Kind::Text &&
                (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))))
                return refusal(QStringLiteral("%1 只能是一行").arg(f.column));
            // The limit counts characters after trimming: a 21-character prefix is refused and 20
            // passes.
            if (f.column == QStringLiteral("自定格式") && text.size() > kMaxPrefix)
                return refusal(QStringLiteral("单号前缀最多 %1 个字符").arg(kMaxPrefix));
            return QVariant(text);
        }
        case Kind::Rule:
            // The rule must equal one of the four rule names after trimming; the refusal lists
            // them joined with 、.
            if (!rules().contains(value.toString().trimmed()))
                return refusal(QStringLiteral("送货单号生成规则只能是: %1")
                                   .arg(rules().join(QStringLiteral("、"))));
            return QVariant(value.toString().trimmed());
        case Kind::Flag:
            return QVariant(value.toBool());
        case Kind::Integer: {
            const int v = value.toInt();
            // Example: 6 passes, while 7 and -1 are refused.
            if (v < 0 || v > kMaxDecimals)
                return refusal(QStringLiteral("小数位数须在 0 到 %1 之间").arg(kMaxDecimals));
            return QVariant(v);
        }
        case Kind::Number:
            if (value.isNull() || value.toString().isEmpty())
                return QVariant(QMetaType(QMetaType::Double));
            if (value.toDouble() < 0) return refusal(QStringLiteral("%1 不能是负数").arg(f.column));
            return QVariant(value.toDouble());
        case Kind::Picture:
            // An empty byte array becomes a null QByteArray, so removing the logo clears the
            // column and show() then reports 0.
            if (value.isNull() || value.toByteArray().isEmpty())
                return QVariant(QMetaType(QMetaType::QByteArray));
            return QVariant(value.toByteArray());
    }
    return value;
}

// The right is checked before any value is looked at. Every value is then checked into
// checkedValues, and the first refusal returns without writing anything.
Result SystemSettings::save(const Values& values) {
    if (const Result allowed = Rights::check(m_session, Action::OpenSystemSettings); !allowed)
        return allowed;
    Values checkedValues;
    for (const auto& [column, value] : values) {
        const Field* f = field(column);
        if (!f) return refusal(QStringLiteral("没有可设置的栏目 %1").arg(column));
        // Text for a yes/no or number column is read as typed ("maybe" is no yes).
        const bool typedText =
            value.typeId() == QMetaType::QString &&
            (f->kind == Kind::Flag || f->kind == Kind::Integer || f->kind == Kind::Number);
        // A QString for a flag or number goes through parse(), so "0" means false; other types,
        // such as the dialog's bool or int, go straight to checked().
        Outcome<QVariant> v = typedText ? parse(column, value.toString()) : checked(*f, value);
        if (!v) return v.refusal();
        checkedValues.append({column, *v});
    }
    // The rule and its prefix are checked together: a custom prefix needs a prefix.
    Settings settings(m_db);
    // Starts from the stored rule and prefix and lets submitted values override them, so changing
    // only one of the two is still checked against the other. If a column is sent twice, the later
    // value counts here.
    QString rule = settings.text(QStringLiteral("月天格式"));
    QString prefix = settings.text(QStringLiteral("自定格式"));
    for (const auto& [column, value] : checkedValues) {
        if (column == QStringLiteral("月天格式")) rule = value.toString();
        if (column == QStringLiteral("自定格式")) prefix = value.toString();
    }
    // Example: switching to the custom rule with no stored and no submitted prefix is refused
    // before the transaction opens.
    if (rule == Settings::ruleCustom() && prefix.trimmed().isEmpty())
        return refusal(QStringLiteral("送货单号生成规则为\"自定前缀\"时, 请输入单号前缀"));

    // 中文简称 picks the settings row among the rows of 销货单位: it is written last.
    std::stable_partition(checkedValues.begin(), checkedValues.end(),
                          [](const auto& v) { return v.first != QStringLiteral("中文简称"); });
    // stable_partition keeps the other columns in their given order; all writes share this
    // transaction and are committed together.
    Transaction tx(m_db);
    for (const auto& [column, value] : checkedValues)
        settings.set(column, value);
    tx.commit();
    return done();
}

}  // namespace dd
