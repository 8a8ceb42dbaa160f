#include "Schema.h"

#include <QDate>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <vector>

#include "BuiltinTemplates.h"
#include "Database.h"
#include "PasswordHash.h"
#include "SearchIndex.h"

namespace dd {

namespace {

enum class Type {
    Text,
    LongText,
    Double,
    Money,
    Number,
    Integer,
    AutoNumber,
    Bool,
    Date,
    DateTime,
    Binary
};

struct Column {
    const char* name;
    Type type;
    int width = 0;              // for Text: maximum characters (0: not fixed)
    const char* def = nullptr;  // default value expression
};

struct Table {
    const char* name;
    std::vector<Column> columns;
};

constexpr Type T = Type::Text;
constexpr Type LT = Type::LongText;
constexpr Type DBL = Type::Double;
constexpr Type MNY = Type::Money;
constexpr Type NUM = Type::Number;
constexpr Type INT = Type::Integer;
constexpr Type AUTO = Type::AutoNumber;
constexpr Type BOOL = Type::Bool;
constexpr Type DATE = Type::Date;
constexpr Type DTM = Type::DateTime;
constexpr Type BIN = Type::Binary;

// The columns of a note line, shared by the working list (cust_sp) and issued lines (shdsp).
std::vector<Column> lineColumns() {
    return {
        {"客户名称", T, 250}, {"商品编号", T, 50}, {"条码", T, 50},     {"名称", T, 100},
        {"规格型号", T, 50},  {"产地", T, 50},     {"类别", T, 50},     {"单位", T, 50},
        {"数量", DBL},        {"售价", DBL},       {"折扣", DBL},       {"金额", DBL},
        {"散数", DBL},        {"散数单价", MNY},   {"散数单位", T, 50}, {"单位数量", DBL},
        {"税率", DBL},        {"含税单价", DBL},   {"税额", MNY},       {"采购单号", T, 50},
        {"备注", T, 200},     {"其它1", T, 50},    {"其它2", T, 50},    {"其它3", DBL},
    };
}

std::vector<Column> concat(std::vector<Column> a, const std::vector<Column>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Product columns whose visibility and caption the screen-label row keeps.
const char* const kLabelColumns[] = {"商品编号", "名称",  "规格型号", "产地",  "单位",
                                     "数量",     "售价",  "折扣",     "金额",  "备注",
                                     "类别",     "散数",  "散数单价", "税率",  "含税单价",
                                     "税额",     "其它1", "其它2",    "其它3", "采购单号"};
const char* const kLabelHeaderFields[] = {"客户编号", "送货地址", "联系电话", "手机",
                                          "联系人",   "客户备注", "送货车牌", "开单人员",
                                          "收款方式", "发货方式", "业务员",   "订单号码"};
const char* const kStatementColumns[] = {
    "日期",     "月份", "送货单号", "客户名称", "送货车牌", "状态", "业务员", "采购单号",
    "商品编号", "名称", "规格型号", "类别",     "产地",     "单位", "数量",   "单价",
    "折扣",     "金额", "备注",     "其它1",    "其它2",    "其它3"};

std::vector<Table> tables() {
    std::vector<Table> t;

    t.push_back(
        {"shd", {{"送货单号", T, 50}, {"日期", T, 20}, {"日期2", DATE},      {"录入人员", T},
                 {"录入时间", T},     {"开单人员", T}, {"客户名称", T, 250}, {"客户编号", T},
                 {"送货地址", T},     {"联系电话", T}, {"手机", T},          {"联系人", T},
                 {"送货车牌", T},     {"开票方式", T}, {"发货方式", T},      {"收款方式", T},
                 {"业务员", T},       {"订单号码", T}, {"采购单号", T},      {"备注", T},
                 {"总金额", NUM},     {"大写金额", T}, {"已收金额", NUM},    {"欠款金额", NUM},
                 {"预存金额", NUM},   {"状态", T},     {"签回人员", T},      {"签回时间", T},
                 {"其它1", T},        {"其它2", T},    {"其它3", T},         {"是否收款", BOOL},
                 {"选择", BOOL}}});
    // `sid` is the row's own identity (the note line's `id` is copied from the working list and is
    // not unique), so a single issued line can be edited or deleted.
    // `ddid` is the order line (ddD.ID) a line was taken from, so its delivery is credited to
    // exactly that line and taken back with the note.
    t.push_back(
        {"shdsp", concat(concat({{"sid", AUTO}, {"id", INT}, {"送货单号", T, 50}}, lineColumns()),
                         {{"ddid", INT}})});
    t.push_back({"cust_sp",
                 concat(concat({{"id", AUTO}, {"psid", INT}, {"单据编号", T, 50}}, lineColumns()),
                        {{"ddid", INT}})});
    t.push_back({"xzcp",
                 {{"商品编号", T},
                  {"名称", T},
                  {"类别", T},
                  {"规格型号", T},
                  {"产地", T},
                  {"单位", T},
                  {"售价", NUM},
                  {"客户名称", T},
                  {"备注", T},
                  {"拼音码", T},
                  {"五笔码", T},
                  {"单位数量", NUM},
                  {"选择", BOOL}}});

    t.push_back({"cust",
                 {{"psid", AUTO},
                  {"FatherId", INT, 0, "0"},
                  {"客户名称", T},
                  {"客户编号", T},
                  {"客户简称", T},
                  {"送货地址", T},
                  {"联系电话", T},
                  {"手机", T},
                  {"联系人", T},
                  {"传真", T},
                  {"QQ", T},
                  {"MSN", T},
                  {"EMAIL", T},
                  {"备注", T},
                  {"是否打印单价", BOOL},
                  {"送货车牌", T},
                  {"开票方式", T},
                  {"发货方式", T},
                  {"收款方式", T},
                  {"业务员", T},
                  {"订单号码", T},
                  {"已收金额", NUM},
                  {"欠款金额", NUM},
                  {"选择", BOOL}}});
    t.push_back({"khsp",
                 {{"客户名称", T},
                  {"商品编号", T},
                  {"名称", T},
                  {"规格型号", T},
                  {"单位", T},
                  {"产地", T},
                  {"类别", T},
                  {"备注", T},
                  {"售价", NUM},
                  {"选择", BOOL}}});
    // sp, khdj and gysdj have no unique column of their own; the screens edit them by row, so
    // each has an autonumber row key.
    t.push_back({"khdj",
                 {{"khdjid", AUTO},
                  {"商品编号", T},
                  {"客户编号", T},
                  {"客户名称", T},
                  {"客户价格", NUM},
                  {"备注", T}}});

    t.push_back({"sp", {{"spid", AUTO},    {"编号", NUM},   {"商品编号", T},   {"名称", T},
                        {"规格型号", T},   {"类别", T},     {"产地", T},       {"单位", T},
                        {"单位数量", NUM}, {"进价", NUM},   {"售价", NUM},     {"含税单价", NUM},
                        {"折扣", NUM},     {"库存", NUM},   {"库存下限", NUM}, {"库存上限", NUM},
                        {"拼音码", T},     {"五笔码", T},   {"备注", T},       {"商品图标", BIN},
                        {"颜色", T},       {"客户名称", T}, {"选择", BOOL}}});
    t.push_back({"gysdj",
                 {{"gysdjid", AUTO},
                  {"商品编号", T},
                  {"供应商编号", T},
                  {"供应商名称", T},
                  {"备注", T},
                  {"供应商价格", NUM}}});
    // gys and zlmc are edited by row too (the supplier window, the basic-data editor).
    t.push_back({"gys",
                 {{"gysid", AUTO},
                  {"编号", T},
                  {"名称", T},
                  {"电话", T},
                  {"手机", T},
                  {"传真", T},
                  {"地址", T},
                  {"QQ", T},
                  {"MSN", T},
                  {"EMAIL", T},
                  {"选择", BOOL}}});
    t.push_back({"xzjhcp",
                 {{"商品编号", T},
                  {"名称", T},
                  {"规格型号", T},
                  {"单位", T},
                  {"供应商名称", T},
                  {"备注", T},
                  {"进价", NUM},
                  {"选择", BOOL}}});

    t.push_back({"purM",
                 {{"单据编号", T, 50},
                  {"日期", DATE},
                  {"供应商", T},
                  {"仓库名称", T},
                  {"工号", T},
                  {"状态", T}}});
    t.push_back({"purD",
                 {{"ID", AUTO},
                  {"单据编号", T, 50},
                  {"商品编号", T, 50},
                  {"名称", T, 50},
                  {"规格型号", T, 50},
                  {"类别", T, 50},
                  {"产地", T, 50},
                  {"单位", T, 10},
                  {"数量", DBL},
                  {"进价", MNY},
                  {"折扣", DBL},
                  {"金额", DBL},
                  {"备注", T, 100}}});

    t.push_back({"ddM",
                 {{"单据编号", T, 50},
                  {"日期", DATE},
                  {"计划完成日期", DATE},
                  {"实际完成时间", DATE},
                  {"客户名称", T},
                  {"仓库名称", T},
                  {"工号", T},
                  {"排产", T},
                  {"审核", T},
                  {"供应商", T},
                  {"状态", T}}});
    t.push_back(
        {"ddD",
         {{"ID", AUTO},         {"单据编号", T, 50}, {"订单日期", DTM},   {"送货日期", DTM},
          {"合同货号", T, 100}, {"商品编号", T, 50}, {"名称", T, 50},     {"纸质", T, 50},
          {"规格型号", T, 50},  {"类别", T, 50},     {"产地", T, 50},     {"单位", T, 10},
          {"数量", DBL},        {"长", DBL},         {"宽", DBL},         {"高", DBL},
          {"平方价", DBL},      {"进价", MNY},       {"售价", DBL},       {"折扣", DBL},
          {"金额", DBL},        {"备注", T, 100},    {"工作压力", T, 50}, {"发往地址", T, 100},
          {"选择", BOOL},       {"送货数量", DBL},   {"剩余数量", DBL}}});

    t.push_back({"djno",
                 {{"送货单号", INT},
                  {"送货单日期", T},
                  {"进仓单号", INT},
                  {"进仓单日期", T},
                  {"订单单号", INT},
                  {"订单日期", T},
                  {"采购单号", INT}}});

    t.push_back({"销货单位",
                 {{"中文名称", T},
                  {"英文名称", T},
                  {"中文简称", T},
                  {"公司地址", T},
                  {"公司电话", T},
                  {"公司传真", T},
                  {"公司网址", T},
                  {"公司邮箱", T},
                  {"手机", T},
                  {"联系人", T},
                  {"qq", T},
                  {"经营范围", T},
                  {"公司图标", BIN},
                  {"是否打印标志", BOOL},
                  {"月天格式", T},
                  {"自定格式", T},
                  {"是否生成单号", BOOL},
                  {"默认格式", T},
                  {"小数位数", INT},
                  {"开单人", T},
                  {"送货人", T},
                  {"送货单备注", LT},
                  {"打印用户名", BOOL},
                  {"是否删除", BOOL},
                  {"是否显示客户", BOOL},
                  {"不显示单价", BOOL},
                  {"标准主题", BOOL},
                  {"是否追加", BOOL},
                  {"是否追加进货商品", BOOL},
                  {"是否提示扣库存", BOOL},
                  {"单位名称", T},
                  {"纳税人识别号", T},
                  {"地址电话", T},
                  {"开户行及帐号", T},
                  // Sane bounds of typed quantities and prices (empty: the program's defaults).
                  {"数量上限", NUM},
                  {"单价上限", NUM},
                  // False until the firm's data were asked for at the first start.
                  {"已填公司资料", BOOL}}});

    std::vector<Column> setlm;
    for (const char* c : kLabelColumns) {
        setlm.push_back({c, BOOL});
    }
    static std::vector<QByteArray> captionNames;  // keeps the "…s" names alive for the Column view
    if (captionNames.empty())
        for (const char* c : kLabelColumns)
            captionNames.push_back(QByteArray(c) + "s");
    for (const QByteArray& c : captionNames)
        setlm.push_back({c.constData(), T});
    for (const char* c : kLabelHeaderFields)
        setlm.push_back({c, T});
    t.push_back({"setlm", setlm});

    std::vector<Column> tjdylm;
    for (const char* c : kStatementColumns)
        tjdylm.push_back({c, BOOL});
    t.push_back({"tjdylm", tjdylm});

    t.push_back({"bbmc", {{"编号", AUTO}, {"报表名称", T, 50}, {"bc", BIN}, {"排序", T, 50}}});
    t.push_back({"bktime", {{"bk_time", T}, {"bk_path", T}}});
    t.push_back({"zp", {{"收款人", T},    {"用途", T},     {"币别", T},       {"金额大写", T},
                        {"银行名称", T},  {"存根银行", T}, {"付款行名称", T}, {"出票人帐号", T},
                        {"单位主管", T},  {"会计", T},     {"附加信息1", T},  {"附加信息2", T},
                        {"附加信息3", T}, {"日期年大", T}, {"日期月大", T},   {"日期日大", T},
                        {"日期年小", T},  {"日期月小", T}, {"日期日小", T},   {"金额小写", NUM},
                        {"编号", NUM}}});
    t.push_back(
        {"usertable", {{"用户", T}, {"密码", T}, {"职务", T}, {"权限", T}, {"提示", BOOL}}});
    t.push_back({"zllb", {{"zid", AUTO}, {"资料类别", T}}});
    t.push_back({"zlmc", {{"zlmcid", AUTO}, {"ZID", INT}, {"名称", T}}});

    // Invoice panel: kept so that a database holds every table the program knows of.
    t.push_back(
        {"购货单位", {{"单位名称", T}, {"纳税人识别号", T}, {"地址电话", T}, {"开户行及帐号", T}}});
    t.push_back({"fpdz", {{"项目", T}, {"左边距", NUM}, {"上边距", NUM}, {"字号", NUM}}});
    t.push_back({"title",
                 {{"id", AUTO},
                  {"发票号码", T},
                  {"开票日期", DATE},
                  {"购货单位", T},
                  {"纳税人识别号", T},
                  {"地址电话", T},
                  {"开户行及帐号", T},
                  {"销货单位", T},
                  {"金额", NUM},
                  {"税额", NUM},
                  {"价税合计", NUM},
                  {"开票人", T},
                  {"备注", T}}});
    t.push_back({"detail",
                 {{"id", AUTO},
                  {"titleid", INT},
                  {"名称", T},
                  {"规格型号", T},
                  {"单位", T},
                  {"数量", DBL},
                  {"单价", DBL},
                  {"金额", NUM},
                  {"税率", DBL},
                  {"税额", NUM}}});
    for (const char* n : {"fpset1", "fpset2", "fpset3"})
        t.push_back({n, {{"项目", T}, {"内容", T}}});

    // Note status history, shown on the modification screen.
    t.push_back({"shd_audit",
                 {{"id", AUTO},
                  {"送货单号", T, 50},
                  {"原状态", T},
                  {"新状态", T},
                  {"用户", T},
                  {"时间", T},
                  {"说明", T}}});
    // Batch ticks of one workstation's session, so that operators batching at once never act on
    // each other's ticks.
    t.push_back({"shd_tick", {{"会话", T, 64}, {"送货单号", T, 50}}});
    // Ticks of the selection lists (customers, suppliers, products, order lines), per open list:
    // two operators picking at once never tick or add each other's rows. `键` is the row key of
    // the list as text.
    t.push_back({"pick_tick", {{"会话", T, 64}, {"键", T, 64}}});

    t.push_back({"dd_schema", {{"version", INT}}});
    return t;
}

QString sqlType(const Column& c, bool pg) {
    switch (c.type) {
        case Type::Text:
            return pg && c.width > 0 ? QStringLiteral("VARCHAR(%1)").arg(c.width)
                                     : QStringLiteral("TEXT");
        case Type::LongText:
            return QStringLiteral("TEXT");
        case Type::Double:
            return pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
        case Type::Money:
        case Type::Number:
            return pg ? QStringLiteral("NUMERIC(19,4)") : QStringLiteral("NUMERIC");
        case Type::Integer:
            return QStringLiteral("INTEGER");
        case Type::AutoNumber:
            return pg ? QStringLiteral("SERIAL PRIMARY KEY")
                      : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        case Type::Bool:
            return QStringLiteral("BOOLEAN DEFAULT FALSE");
        case Type::Date:
            return QStringLiteral("DATE");
        case Type::DateTime:
            return pg ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME");
        case Type::Binary:
            return pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    }
    return QStringLiteral("TEXT");
}

// Indexes for the lookups the screens and reports make; the engine uses them for equality and
// prefix searches, sorting and joins.
const char* const kIndexes[] = {
    "CREATE UNIQUE INDEX shd_no ON shd (送货单号)",
    "CREATE INDEX shd_customer ON shd (客户名称)",
    "CREATE INDEX shd_date ON shd (日期, 送货单号)",
    "CREATE INDEX shd_date2 ON shd (日期2)",
    "CREATE INDEX shd_status ON shd (状态)",
    "CREATE INDEX shdsp_no ON shdsp (送货单号)",
    "CREATE INDEX shdsp_product ON shdsp (商品编号)",
    "CREATE INDEX cust_sp_customer ON cust_sp (客户名称)",
    "CREATE INDEX cust_sp_psid ON cust_sp (psid)",
    "CREATE INDEX cust_name ON cust (客户名称)",
    "CREATE INDEX cust_father ON cust (FatherId)",
    "CREATE INDEX sp_code ON sp (商品编号)",
    "CREATE INDEX khdj_customer ON khdj (客户名称, 商品编号)",
    "CREATE INDEX khsp_customer ON khsp (客户名称)",
    "CREATE INDEX gysdj_product ON gysdj (商品编号)",
    "CREATE INDEX purm_no ON purM (单据编号)",
    "CREATE INDEX purm_date ON purM (日期)",
    "CREATE INDEX purd_no ON purD (单据编号)",
    "CREATE INDEX ddm_no ON ddM (单据编号)",
    "CREATE INDEX ddm_customer ON ddM (客户名称)",
    "CREATE INDEX ddm_date ON ddM (日期)",
    "CREATE INDEX ddd_no ON ddD (单据编号, 商品编号)",
    "CREATE INDEX zlmc_kind ON zlmc (ZID)",
    "CREATE INDEX shd_audit_no ON shd_audit (送货单号)",
    "CREATE UNIQUE INDEX shd_tick_key ON shd_tick (会话, 送货单号)",
    "CREATE UNIQUE INDEX pick_tick_key ON pick_tick (会话, 键)",
    "CREATE INDEX gys_code ON gys (编号)",
};

// `dd`: each order line with its order's customer. `数量` is what is still to deliver (ordered
// minus delivered), so taking an order line onto a delivery list takes only what remains, and a
// fully delivered line (数量 0) is left out by the order-line picker.
const char* const kViewDd =
    "CREATE VIEW dd AS SELECT ddD.ID AS ID, ddD.商品编号 AS 商品编号, ddD.名称 AS 名称, "
    "ddD.单位 AS 单位, ddD.类别 AS 类别, ddD.规格型号 AS 规格型号, ddD.合同货号 AS 合同货号, "
    "ddD.产地 AS 产地, ddD.售价 AS 售价, "
    "COALESCE(ddD.数量, 0) - COALESCE(ddD.送货数量, 0) AS 数量, ddD.数量 AS 订单数量, "
    "ddM.客户名称 AS 客户名称, ddD.备注 AS 备注, ddD.单据编号 AS 单据编号, ddD.选择 AS 选择 "
    "FROM ddD INNER JOIN ddM ON ddD.单据编号 = ddM.单据编号";

QString columnDefinitions(const Table& t, bool pg) {
    QStringList cols;
    for (const Column& c : t.columns) {
        QString col = QString::fromUtf8(c.name) + QLatin1Char(' ') + sqlType(c, pg);
        if (c.def) col += QStringLiteral(" DEFAULT ") + QString::fromUtf8(c.def);
        cols << col;
    }
    return cols.join(QStringLiteral(", "));
}

}  // namespace

QStringList Schema::tableNames() {
    QStringList names;
    for (const Table& t : tables())
        names << QString::fromUtf8(t.name);
    return names;
}

QStringList Schema::columnNames(const QString& table) {
    for (const Table& t : tables()) {
        if (table.compare(QString::fromUtf8(t.name), Qt::CaseInsensitive) != 0) continue;
        QStringList names;
        for (const Column& c : t.columns)
            names << QString::fromUtf8(c.name);
        return names;
    }
    return {};
}

QMetaType::Type Schema::valueType(const QString& table, const QString& column) {
    for (const Table& t : tables()) {
        if (table.compare(QString::fromUtf8(t.name), Qt::CaseInsensitive) != 0) continue;
        for (const Column& c : t.columns) {
            if (column != QString::fromUtf8(c.name)) continue;
            switch (c.type) {
                case Type::Bool:
                    return QMetaType::Bool;
                case Type::Integer:
                case Type::AutoNumber:
                    return QMetaType::LongLong;
                case Type::Double:
                case Type::Money:
                case Type::Number:
                    return QMetaType::Double;
                case Type::Date:
                    return QMetaType::QDate;
                case Type::DateTime:
                    return QMetaType::QDateTime;
                case Type::Binary:
                    return QMetaType::QByteArray;
                case Type::Text:
                case Type::LongText:
                    return QMetaType::QString;
            }
        }
    }
    return QMetaType::QString;
}

QString Schema::autoNumberColumn(const QString& table) {
    for (const Table& t : tables()) {
        if (table.compare(QString::fromUtf8(t.name), Qt::CaseInsensitive) != 0) continue;
        for (const Column& c : t.columns)
            if (c.type == Type::AutoNumber) return QString::fromUtf8(c.name);
    }
    return {};
}

int Schema::width(const QString& table, const QString& column) {
    static const QHash<QString, int> widths = [] {
        QHash<QString, int> w;
        for (const Table& t : tables())
            for (const Column& c : t.columns)
                if (c.type == Type::Text && c.width > 0)
                    w.insert(QString::fromUtf8(t.name).toLower() + QLatin1Char('.') +
                                 QString::fromUtf8(c.name),
                             c.width);
        return w;
    }();
    return widths.value(table.toLower() + QLatin1Char('.') + column, 0);
}

QStringList Schema::basicDataKinds() {
    return {QStringLiteral("送货车牌"), QStringLiteral("开票方式"), QStringLiteral("发货方式"),
            QStringLiteral("付款方式"), QStringLiteral("业务员"),   QStringLiteral("单位"),
            QStringLiteral("型号"),     QStringLiteral("规格"),     QStringLiteral("颜色"),
            QStringLiteral("连接方式"), QStringLiteral("仓库"),     QStringLiteral("城市"),
            QStringLiteral("口径"),     QStringLiteral("工作压力")};
}

int Schema::version(Database& db) {
    if (!db.tableExists(QStringLiteral("dd_schema"))) return 0;
    return db.scalar(QStringLiteral("SELECT MAX(version) FROM dd_schema")).toInt();
}

int Schema::identify(Database& db, bool create) {
    const int v = version(db);
    if (v == 0) {
        if (!db.tables().isEmpty())
            throw DbError(
                QStringLiteral("数据库中已有其他数据表, 不是送货单数据库 (未作任何更改)"));
        if (!create) throw DbError(QStringLiteral("数据库是空的 (请先初始化数据库)"));
    }
    if (v > kCurrentVersion)
        throw DbError(QStringLiteral("数据库版本 %1 比本程序 (%2) 新, 请升级程序")
                          .arg(v)
                          .arg(kCurrentVersion));
    return v;
}

void Schema::prepare(Database& db, bool create) {
    const int v = identify(db, create);
    if (v == 0) {
        Schema::create(db);
        return;
    }
    if (v < kCurrentVersion)
        upgrade(db, v);
    else
        SearchIndex::ensure(db);  // taken away by hand or refused before: try again
}

void Schema::create(Database& db) {
    const bool pg = db.isPostgres();
    Transaction tx(db);
    for (const Table& t : tables())
        db.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                    .arg(QString::fromUtf8(t.name), columnDefinitions(t, pg)));
    for (const char* ix : kIndexes)
        db.exec(QString::fromUtf8(ix));
    db.exec(QString::fromUtf8(kViewDd));
    SearchIndex::build(db);
    seed(db);
    db.exec(QStringLiteral("INSERT INTO dd_schema (version) VALUES (:v)"),
            {{QStringLiteral("v"), kCurrentVersion}});
    tx.commit();
}

bool Schema::hasColumn(Database& db, const QString& table, const QString& column) {
    // The table name comes from the schema's own list, never from input.
    QSqlQuery q = db.forwardQuery(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));
    return q.record().indexOf(column) >= 0;
}

namespace {

// Version 2: working and issued lines keep the order line they deliver against. Lines already on
// a working list with an order number get the order's line of their product where there is
// exactly one; issued lines of older notes never recorded theirs and credit nothing back.
void upgradeOrderLineReference(Database& db) {
    for (const char* table : {"cust_sp", "shdsp"})
        if (!Schema::hasColumn(db, QString::fromLatin1(table), QStringLiteral("ddid")))
            db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN ddid INTEGER")
                        .arg(QString::fromLatin1(table)));
    const QString match = QStringLiteral(
        "FROM ddD d WHERE d.单据编号 = cust_sp.单据编号 AND d.商品编号 = cust_sp.商品编号");
    db.exec(
        QStringLiteral("UPDATE cust_sp SET ddid = (SELECT MIN(d.ID) %1) WHERE ddid IS NULL "
                       "AND 单据编号 IS NOT NULL AND 单据编号 <> '' AND (SELECT COUNT(*) %1) = 1")
            .arg(match));
}

const Table& tableNamed(const char* name) {
    static const std::vector<Table> all = tables();
    for (const Table& t : all)
        if (qstrcmp(t.name, name) == 0) return t;
    throw DbError(QStringLiteral("未知的数据表 %1").arg(QString::fromUtf8(name)));
}

// Version 2: the tables the screens edit by row get a row key of their own instead of the
// engine's physical row id (PostgreSQL's ctid changes with every update). PostgreSQL numbers the
// rows as it adds the column; SQLite cannot add a key column to a table with rows, so the table
// is written anew with it, rows in their old order, and its indexes made again.
void addRowKey(Database& db, const char* table, const char* key) {
    const QString name = QString::fromUtf8(table);
    if (Schema::hasColumn(db, name, QString::fromUtf8(key))) return;
    if (db.isPostgres()) {
        db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 SERIAL PRIMARY KEY")
                    .arg(name, QString::fromUtf8(key)));
        return;
    }
    const Table& def = tableNamed(table);
    QSqlQuery probe = db.forwardQuery(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(name));
    const QSqlRecord old = probe.record();
    probe.finish();
    QStringList kept;
    for (const Column& c : def.columns)
        if (old.indexOf(QString::fromUtf8(c.name)) >= 0) kept << QString::fromUtf8(c.name);
    const QString rebuilt = name + QStringLiteral("_rowkey");
    db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(rebuilt, columnDefinitions(def, false)));
    db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY rowid")
                .arg(rebuilt, kept.join(QStringLiteral(", ")), name));
    db.exec(QStringLiteral("DROP TABLE %1").arg(name));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(rebuilt, name));
    const QString on = QStringLiteral(" ON %1 (").arg(name);
    for (const char* ix : kIndexes)
        if (QString::fromUtf8(ix).contains(on)) db.exec(QString::fromUtf8(ix));
}

void upgradeRowKeys(Database& db) {
    addRowKey(db, "sp", "spid");
    addRowKey(db, "khdj", "khdjid");
    addRowKey(db, "gysdj", "gysdjid");
}

void upgradeVersion2(Database& db) {
    upgradeOrderLineReference(db);
    upgradeRowKeys(db);
}

// Version 3: suppliers and basic-data entries get a row key of their own; the selection lists keep
// their ticks per open list.
void upgradeVersion3(Database& db) {
    addRowKey(db, "gys", "gysid");
    addRowKey(db, "zlmc", "zlmcid");
    if (!db.tableExists(QStringLiteral("pick_tick"))) {
        db.exec(QStringLiteral("CREATE TABLE pick_tick (%1)")
                    .arg(columnDefinitions(tableNamed("pick_tick"), db.isPostgres())));
        for (const char* ix : kIndexes)
            if (QString::fromUtf8(ix).contains(QStringLiteral(" ON pick_tick ")))
                db.exec(QString::fromUtf8(ix));
    }
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS gys_code ON gys (编号)"));
}

// Version 4: every password an older database still keeps in plain text becomes its hash.
void hashPlainPasswords(Database& db) {
    // By value: rows of one password share its hash (IDs may repeat or be empty in old files).
    QStringList plain;
    QSqlQuery q = db.forwardQuery(QStringLiteral("SELECT DISTINCT 密码 FROM usertable"));
    while (q.next()) {
        const QString stored = q.value(0).toString();
        if (!stored.trimmed().isEmpty() && !PasswordHash::isHash(stored)) plain << stored;
    }
    q.finish();
    for (const QString& stored : plain)
        db.exec(
            QStringLiteral("UPDATE usertable SET 密码 = :hash WHERE 密码 = :old"),
            {{QStringLiteral("hash"), PasswordHash::of(stored)}, {QStringLiteral("old"), stored}});
}

// Version 5: the firm's sane bounds of typed quantities and prices in the settings row, and the
// general delivery note in the registry (the firm's default format stays as it was).
void upgradeVersion5(Database& db) {
    const bool pg = db.isPostgres();
    for (const char* column : {"数量上限", "单价上限"}) {
        if (Schema::hasColumn(db, QStringLiteral("销货单位"), QString::fromUtf8(column))) continue;
        db.exec(QStringLiteral("ALTER TABLE 销货单位 ADD COLUMN %1 %2")
                    .arg(QString::fromUtf8(column), sqlType(Column{column, NUM}, pg)));
    }
    BuiltinTemplates::addFormat(db, BuiltinTemplates::defaultFormatName());
}

// Version 9: whether the company data were asked for at the first start; a database that was
// already in use has its data.
void upgradeVersion9(Database& db) {
    if (Schema::hasColumn(db, QStringLiteral("销货单位"), QStringLiteral("已填公司资料"))) return;
    db.exec(QStringLiteral("ALTER TABLE 销货单位 ADD COLUMN 已填公司资料 %1")
                .arg(sqlType(Column{"已填公司资料", BOOL}, db.isPostgres())));
    db.exec(QStringLiteral("UPDATE 销货单位 SET 已填公司资料 = :t"), {{QStringLiteral("t"), true}});
}

// Version 10: an order's audit is kept in 审核 as well as in 状态, which deliveries overwrite.
// Orders audited or delivered before keep their audit when they are reopened (as before).
void upgradeVersion10(Database& db) {
    db.exec(QStringLiteral("UPDATE ddM SET 审核 = :a WHERE COALESCE(审核, '') = '' AND 状态 IN "
                           "(:a, :d)"),
            {{QStringLiteral("a"), QStringLiteral("已审核")},
             {QStringLiteral("d"), QStringLiteral("送货完成")}});
}

struct UpgradeStep {
    int version;
    void (*run)(Database&);
};

// Version 8: trigram indexes for the record tab's contains-searches, filled from the notes
// already stored (with progress). Built from whatever the tables hold once the earlier steps ran.
void upgradeSearchIndex(Database& db) {
    SearchIndex::build(db);
}

const UpgradeStep kUpgrades[] = {
    {2, upgradeVersion2},
    {3, upgradeVersion3},
    {4, hashPlainPasswords},
    {5, upgradeVersion5},
    {Schema::kSearchIndexVersion, upgradeSearchIndex},
    {9, upgradeVersion9},
    {10, upgradeVersion10},
};

}  // namespace

void Schema::upgrade(Database& db, int from) {
    Transaction tx(db);
    for (const UpgradeStep& step : kUpgrades)
        if (step.version > from && step.version <= kCurrentVersion) step.run(db);
    db.exec(QStringLiteral("UPDATE dd_schema SET version = :v"),
            {{QStringLiteral("v"), kCurrentVersion}});
    tx.commit();
}

void Schema::seed(Database& db) {
    db.exec(
        QStringLiteral(
            "INSERT INTO 销货单位 (中文名称, 中文简称, 月天格式, 自定格式, 是否生成单号, "
            "小数位数, 是否打印标志, 打印用户名, 是否删除, 是否显示客户, 不显示单价, "
            "标准主题, 是否追加, 是否追加进货商品, 是否提示扣库存, 默认格式, 已填公司资料) VALUES "
            "(:name, :short, :rule, :prefix, :f, 2, :f, :f, :f, :t, :f, :t, :f, :f, :f, :fmt, :f)"),
        {{QStringLiteral("name"), QStringLiteral("我的公司")},
         {QStringLiteral("short"), QStringLiteral("我的公司")},
         {QStringLiteral("rule"), QStringLiteral("每月从1开始")},
         {QStringLiteral("prefix"), QString()},
         {QStringLiteral("f"), false},
         {QStringLiteral("t"), true},
         {QStringLiteral("fmt"), QString()}});
    db.exec(
        QStringLiteral("INSERT INTO djno (送货单号, 送货单日期, 进仓单号, 进仓单日期, 订单单号, "
                       "订单日期, 采购单号) VALUES (1, '', 1, '', 1, '', 1)"));
    db.exec(QStringLiteral("INSERT INTO usertable (用户, 密码, 职务, 权限, 提示) "
                           "VALUES ('Admin', '', :post, '管理', :f)"),
            {{QStringLiteral("post"), QStringLiteral("系统管理员")}, {QStringLiteral("f"), false}});

    const QStringList kinds = basicDataKinds();
    for (int i = 0; i < kinds.size(); ++i)
        db.exec(QStringLiteral("INSERT INTO zllb (zid, 资料类别) VALUES (:id, :kind)"),
                {{QStringLiteral("id"), i + 1}, {QStringLiteral("kind"), kinds[i]}});
    if (db.isPostgres())
        db.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('zllb', 'zid'), :n)"),
                {{QStringLiteral("n"), kinds.size()}});

    // Screen labels: every product column shown but the loose-piece ones; captions empty (default).
    QStringList cols;
    QStringList vals;
    Params params;
    for (const char* c : kLabelColumns) {
        const QString name = QString::fromUtf8(c);
        cols << name;
        const bool hidden = name == QStringLiteral("散数") || name == QStringLiteral("散数单价");
        vals << (hidden ? QStringLiteral(":f") : QStringLiteral(":t"));
    }
    params << std::pair{QStringLiteral("t"), QVariant(true)}
           << std::pair{QStringLiteral("f"), QVariant(false)};
    db.exec(QStringLiteral("INSERT INTO setlm (%1) VALUES (%2)")
                .arg(cols.join(QLatin1Char(',')), vals.join(QLatin1Char(','))),
            params);

    cols.clear();
    vals.clear();
    for (const char* c : kStatementColumns) {
        cols << QString::fromUtf8(c);
        vals << QStringLiteral(":t");
    }
    db.exec(QStringLiteral("INSERT INTO tjdylm (%1) VALUES (%2)")
                .arg(cols.join(QLatin1Char(',')), vals.join(QLatin1Char(','))),
            {{QStringLiteral("t"), true}});
    db.exec(QStringLiteral("INSERT INTO bktime (bk_time, bk_path) VALUES ('', '')"));
    BuiltinTemplates::seed(db);
}

}  // namespace dd
