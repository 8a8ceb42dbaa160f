/*
 * Builds the system settings window: company data with a logo, the numbering rule, switches, the
 * delivery counter, and an embedded basic-data editor. Each editing widget is stored in m_editors
 * under its settings column. load() and save() walk SystemSettings::fields() through that map, so
 * a field with no widget (the logo) is skipped there and handled through m_logoBytes. Edits set
 * m_modified. OK saves every field except the manual-numbering switch, which is written the moment
 * it is clicked, and closing with unsaved edits asks first. The counter and reset buttons act on
 * the database at once and report back through signals.
 */
#include "SystemSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlRecord>
#include <QVBoxLayout>

#include "SystemReset.h"
#include "SystemSettings.h"
#include "core/NumberGenerator.h"
#include "data/Settings.h"
#include "masterdata/BasicDataEditor.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"

namespace dd {

namespace {

// These column names serve both as object names and as m_editors keys; they must equal the names
// in SystemSettings::fields().
const QString kRule = QStringLiteral("月天格式");
const QString kPrefix = QStringLiteral("自定格式");
const QString kTyped = QStringLiteral("是否生成单号");
const QString kLogo = QStringLiteral("公司图标");

struct Caption {
    const char* column;
    const char* caption;
};

// Company fields, as captioned on the screen.
const Caption kCompany[] = {
    {"中文名称", "中文名称："}, {"中文简称", "简称："},
    {"公司地址", "地址："},     {"公司电话", "电话："},
    {"公司传真", "传真："},     {"公司网址", "网址："},
    {"公司邮箱", "邮箱："},     {"手机", "手机："},
    {"联系人", "联系人："},     {"qq", "QQ："},
};

// Switches of "功能设置".
const Caption kSwitches[] = {
    {"是否删除", "是否自动清除客户送货产品清单"},
    {"打印用户名", "登录用户名为开单人"},
    {"不显示单价", "开单员不显示产品进价"},
    {"标准主题", "显示标准主题界面(下次登录生效)"},
    {"是否追加进货商品", "自动追加进货新产品到产品资料"},
    {"是否追加", "自动追加送货新产品到产品资料"},
    {"是否显示客户", "主画面显示客户详细资料"},
};

// The caption tables hold UTF-8 literals; col() converts them for object names and map keys.
QString col(const char* c) {
    return QString::fromUtf8(c);
}

}  // namespace

SystemSettingsDialog::SystemSettingsDialog(AppContext& ctx, QWidget* parent)
    : QDialog(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("systemSettings"));
    setWindowTitle(QStringLiteral("系统设置"));

    // 公司资料设置
    auto* company = new QGroupBox(QStringLiteral("公司资料设置"));
    auto* companyForm = new QFormLayout;
    for (const Caption& c : kCompany) {
        auto* edit = new QLineEdit;
        edit->setObjectName(col(c.column));
        // The key is the settings column, which load() and save() use to find this widget.
        m_editors.insert(col(c.column), edit);
        companyForm->addRow(QString::fromUtf8(c.caption), edit);
    }
    m_logo = new QLabel;
    m_logo->setObjectName(QStringLiteral("logo"));
    // showLogo() scales the picture into this size less 4 pixels (92×60), keeping its aspect
    // ratio.
    m_logo->setFixedSize(96, 64);
    m_logo->setFrameShape(QFrame::StyledPanel);
    m_logo->setAlignment(Qt::AlignCenter);
    auto* addLogoButton = new QPushButton(QStringLiteral("加入标志"));
    auto* removeLogoButton = new QPushButton(QStringLiteral("删除标志"));
    auto* printLogo = new QCheckBox(QStringLiteral("打印标志"));
    m_editors.insert(QStringLiteral("是否打印标志"), printLogo);
    auto* logoButtons = new QVBoxLayout;
    logoButtons->addWidget(addLogoButton);
    logoButtons->addWidget(removeLogoButton);
    logoButtons->addWidget(printLogo);
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(m_logo);
    logoRow->addLayout(logoButtons);
    logoRow->addStretch();
    companyForm->addRow(QStringLiteral("标志："), logoRow);
    company->setLayout(companyForm);

    // 送货单号生成规则
    auto* numbering = new QGroupBox(QStringLiteral("送货单号生成规则 "));
    auto* rule = new QComboBox;
    rule->setObjectName(kRule);
    // Items keep the order of SystemSettings::rules(); load() selects by text, so the stored rule
    // must match an item's text exactly.
    rule->addItems(SystemSettings::rules());
    auto* prefix = new QLineEdit;
    prefix->setObjectName(kPrefix);
    prefix->setPlaceholderText(QStringLiteral("单号前缀"));
    // Checked means delivery numbers are typed by hand, i.e. the 是否生成单号 flag is true.
    auto* typed = new QCheckBox(QStringLiteral("不自动生成送货单号 (下次登录生效)"));
    typed->setObjectName(kTyped);
    m_editors.insert(kRule, rule);
    m_editors.insert(kPrefix, prefix);
    m_editors.insert(kTyped, typed);
    auto* numberingLayout = new QGridLayout(numbering);
    numberingLayout->addWidget(rule, 0, 0);
    numberingLayout->addWidget(prefix, 0, 1);
    numberingLayout->addWidget(typed, 1, 0, 1, 2);

    // 功能设置
    auto* functions = new QGroupBox(QStringLiteral("功能设置"));
    auto* functionsLayout = new QVBoxLayout(functions);
    auto* decimals = new QSpinBox;
    decimals->setObjectName(QStringLiteral("小数位数"));
    // The same 0..6 range that SystemSettings accepts for 小数位数.
    decimals->setRange(0, 6);
    m_editors.insert(QStringLiteral("小数位数"), decimals);
    auto* decimalsRow = new QHBoxLayout;
    decimalsRow->addWidget(new QLabel(QStringLiteral("送货单单价显示")));
    decimalsRow->addWidget(decimals);
    decimalsRow->addWidget(new QLabel(QStringLiteral("位小数")));
    decimalsRow->addStretch();
    functionsLayout->addLayout(decimalsRow);
    auto* people = new QFormLayout;
    for (const char* c : {"开单人", "送货人"}) {
        auto* edit = new QLineEdit;
        edit->setObjectName(col(c));
        m_editors.insert(col(c), edit);
        people->addRow(col(c), edit);
    }
    auto* remark = new QPlainTextEdit;
    remark->setObjectName(QStringLiteral("送货单备注"));
    remark->setTabChangesFocus(true);
    remark->setMaximumHeight(70);
    m_editors.insert(QStringLiteral("送货单备注"), remark);
    people->addRow(QStringLiteral("送货单备注"), remark);
    functionsLayout->addLayout(people);
    for (const Caption& c : kSwitches) {
        auto* box = new QCheckBox(QString::fromUtf8(c.caption));
        box->setObjectName(col(c.column));
        m_editors.insert(col(c.column), box);
        functionsLayout->addWidget(box);
    }
    // Shows the delivery counter read in load(); setCounter() writes it back.
    m_counter = new QLineEdit;
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setMaximumWidth(110);
    auto* setCounterButton = new QPushButton(QStringLiteral("修改"));
    auto* counterRow = new QHBoxLayout;
    counterRow->addWidget(new QLabel(QStringLiteral("输入最大送货单号(后4位)")));
    counterRow->addWidget(m_counter);
    counterRow->addWidget(setCounterButton);
    counterRow->addStretch();
    functionsLayout->addLayout(counterRow);
    auto* counterNote =
        new QLabel(QStringLiteral("(电脑日期错误造成送货单号重复时, 输入已用的最大单号后4位修复)"));
    counterNote->setWordWrap(true);
    functionsLayout->addWidget(counterNote);
    auto* resetButton = new QPushButton(QStringLiteral("系统初始化"));
    functionsLayout->addWidget(resetButton, 0, Qt::AlignLeft);
    functionsLayout->addStretch();

    // 选择资料设置
    auto* lists = new QGroupBox(QStringLiteral("选择资料设置"));
    auto* listsLayout = new QVBoxLayout(lists);
    m_basic = new BasicDataEditor(ctx);
    listsLayout->addWidget(m_basic);

    // The buttons are not auto-default, so Enter in a field moves the focus (see below) instead of
    // pressing OK.
    auto* ok = new QPushButton(QStringLiteral("确定&T"));
    ok->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->addWidget(company);
    left->addWidget(numbering);
    left->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addWidget(functions, 3);
    columns->addWidget(lists, 4);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    // Hidden until showWelcome() is called.
    m_welcome = new QLabel(QStringLiteral(
        "欢迎使用! 请先输入贵公司的名称、地址和电话, 它们将打印在每张送货单上, 然后按 确定。"));
    m_welcome->setObjectName(QStringLiteral("welcome"));
    m_welcome->setStyleSheet(QStringLiteral("font-weight: bold; color: #1a5fb4;"));
    m_welcome->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_welcome);
    layout->addLayout(columns, 1);
    layout->addLayout(bottom);

    for (QPushButton* b : {addLogoButton, removeLogoButton, setCounterButton, resetButton})
        b->setAutoDefault(false);
    connect(addLogoButton, &QPushButton::clicked, this, &SystemSettingsDialog::addLogo);
    connect(removeLogoButton, &QPushButton::clicked, this, &SystemSettingsDialog::removeLogo);
    connect(setCounterButton, &QPushButton::clicked, this, &SystemSettingsDialog::setCounter);
    connect(m_counter, &QLineEdit::returnPressed, this, &SystemSettingsDialog::setCounter);
    connect(resetButton, &QPushButton::clicked, this, &SystemSettingsDialog::resetSystem);
    connect(ok, &QPushButton::clicked, this, &SystemSettingsDialog::saveAndClose);

    // The fields are filled before the change handlers are connected, so loading does not mark the
    // form modified; m_loading guards any later reload.
    load();

    const auto touched = [this] {
        if (!m_loading) m_modified = true;
    };
    // Connects each editor kind's change signal to touched; textEdited fires only when the user
    // types, not on setText. The manual-numbering box is left out because it saves itself when
    // clicked.
    for (auto it = m_editors.cbegin(); it != m_editors.cend(); ++it) {
        if (auto* e = qobject_cast<QLineEdit*>(it.value()))
            connect(e, &QLineEdit::textEdited, this, touched);
        else if (auto* t = qobject_cast<QPlainTextEdit*>(it.value()))
            connect(t, &QPlainTextEdit::textChanged, this, touched);
        else if (auto* s = qobject_cast<QSpinBox*>(it.value()))
            connect(s, &QSpinBox::valueChanged, this, touched);
        else if (auto* c = qobject_cast<QComboBox*>(it.value()))
            connect(c, &QComboBox::currentIndexChanged, this, touched);
        else if (auto* b = qobject_cast<QCheckBox*>(it.value()); b && it.key() != kTyped)
            connect(b, &QCheckBox::toggled, this, touched);
    }
    // Enter in a one-line box goes on to the next field, as in every form of the program.
    for (auto it = m_editors.cbegin(); it != m_editors.cend(); ++it)
        if (auto* e = qobject_cast<QLineEdit*>(it.value()))
            connect(e, &QLineEdit::returnPressed, this, [this] { focusNextPrevChild(true); });
    // clicked fires only on user clicks, not on setChecked, so load() and the revert below do not
    // save again.
    connect(typed, &QCheckBox::clicked, this, [this, typed](bool on) {
        ScreenAction::run(this, [&] {
            // Only this column is written, at once and apart from OK; a refusal, such as for a
            // user without the right, puts the box back.
            const Result r = SystemSettings(m_ctx.db, m_ctx.session).set(kTyped, on);
            if (!r) {
                MessageBoxes::show(this, r.refusal());
                // Signals are blocked while the box is returned to its old state.
                const QSignalBlocker block(typed);
                typed->setChecked(!on);
                return;
            }
            // Rule and prefix are enabled to match the new state before listeners hear of the
            // change.
            applyNumberingSwitch();
            Q_EMIT numberingChanged(on);
        });
    });
    // Each rule change decides again whether the prefix box may be edited.
    connect(rule, &QComboBox::currentIndexChanged, this, [this] { applyNumberingSwitch(); });

    qobject_cast<QLineEdit*>(m_editors.value(QStringLiteral("中文名称")))->setFocus();
}

SystemSettingsDialog::~SystemSettingsDialog() = default;

// Selecting the name lets the first keystroke replace it.
void SystemSettingsDialog::showWelcome() {
    m_welcome->show();
    qobject_cast<QLineEdit*>(m_editors.value(QStringLiteral("中文名称")))->selectAll();
}

// Matches the exact caption, mnemonic included ("确定&T"); it returns the first match among all
// child buttons, or nullptr.
QPushButton* SystemSettingsDialog::button(const QString& text) const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Line edits take the text, the spin box takes 2 when the column is null, the combo takes the
// matching rule or the first one if none matches, and a check box is false when null.
void SystemSettingsDialog::load() {
    m_loading = true;
    ScreenAction::run(this, [&] {
        const QSqlRecord row = Settings(m_ctx.db).row();
        for (const SystemSettings::Field& f : SystemSettings::fields()) {
            QWidget* w = m_editors.value(f.column);
            const QVariant v = row.value(f.column);
            if (auto* e = qobject_cast<QLineEdit*>(w))
                e->setText(v.toString());
            else if (auto* t = qobject_cast<QPlainTextEdit*>(w))
                t->setPlainText(v.toString());
            else if (auto* s = qobject_cast<QSpinBox*>(w))
                s->setValue(v.isNull() ? 2 : v.toInt());
            else if (auto* c = qobject_cast<QComboBox*>(w))
                c->setCurrentIndex(std::max(0, c->findText(v.toString())));
            else if (auto* b = qobject_cast<QCheckBox*>(w))
                b->setChecked(!v.isNull() && v.toBool());
        }
        // The logo has no editor in m_editors, so it is kept as raw bytes; the loaded names feed
        // the short-name rule in save().
        m_logoBytes = row.value(kLogo).toByteArray();
        m_loadedName = row.value(QStringLiteral("中文名称")).toString();
        m_loadedShortName = row.value(QStringLiteral("中文简称")).toString();
        m_counter->setText(
            QString::number(NumberGenerator(m_ctx.db, m_ctx.clock).deliveryCounter()));
    });
    // These run after filling so that the logo and the enabled state show the loaded values;
    // m_modified is cleared last so nothing done during loading counts as an edit.
    showLogo();
    applyNumberingSwitch();
    m_loading = false;
    m_modified = false;
}

// Example: with the custom rule chosen and the box unchecked, both rule and prefix can be edited;
// checking the box disables both.
void SystemSettingsDialog::applyNumberingSwitch() {
    const bool typed = qobject_cast<QCheckBox*>(m_editors.value(kTyped))->isChecked();
    auto* rule = qobject_cast<QComboBox*>(m_editors.value(kRule));
    rule->setEnabled(!typed);
    m_editors.value(kPrefix)->setEnabled(!typed && rule->currentText() == Settings::ruleCustom());
}

// Bytes that cannot be decoded leave the label blank without the (无) text, which appears only when
// there are no bytes at all.
void SystemSettingsDialog::showLogo() {
    QImage image;
    if (!m_logoBytes.isEmpty() && image.loadFromData(m_logoBytes))
        m_logo->setPixmap(QPixmap::fromImage(image).scaled(
            m_logo->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_logo->setPixmap(QPixmap());
    m_logo->setText(m_logoBytes.isEmpty() ? QStringLiteral("(无)") : QString());
}

// When m_chooser is set, its result replaces the file dialog; an empty path means nothing was
// chosen and nothing changes.
void SystemSettingsDialog::addLogo() {
    const QString file =
        m_chooser ? m_chooser()
                  : QFileDialog::getOpenFileName(this, QStringLiteral("选择标志图片"), QString(),
                                                 QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
    if (file.isEmpty()) return;
    QFile f(file);
    QImage image;
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    // The file's bytes are kept as read, not re-encoded, and only once they decode as an image;
    // otherwise the previous logo stays.
    if (bytes.isEmpty() || !image.loadFromData(bytes)) {
        MessageBoxes::warning(this, QStringLiteral("无法读取图片: %1").arg(file));
        return;
    }
    m_logoBytes = bytes;
    m_modified = true;
    showLogo();
}

void SystemSettingsDialog::removeLogo() {
    // Does nothing when there is no logo, so the form is not marked modified.
    if (m_logoBytes.isEmpty()) return;
    m_logoBytes.clear();
    m_modified = true;
    showLogo();
}

bool SystemSettingsDialog::save() {
    // A short name that was the full name (as in a new database) follows a new full name: the
    // window's title shows it.
    auto* name = qobject_cast<QLineEdit*>(m_editors.value(QStringLiteral("中文名称")));
    auto* shortName = qobject_cast<QLineEdit*>(m_editors.value(QStringLiteral("中文简称")));
    // Example: the loaded name and short name are both "A"; the user types "B" as the name and
    // leaves the short name alone, so it becomes "B" too. A short name the user edited is left as
    // it is.
    if (m_loadedShortName == m_loadedName && shortName->text() == m_loadedShortName &&
        name->text().trimmed() != m_loadedName)
        shortName->setText(name->text().trimmed());
    SystemSettings::Values values;
    for (const SystemSettings::Field& f : SystemSettings::fields()) {
        if (f.column == kTyped) continue;  // written the moment it is clicked
        QWidget* w = m_editors.value(f.column);
        // Values keep the widget's type: bool and int are not text, so SystemSettings::save checks
        // them directly instead of parsing them.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            values.append({f.column, e->text()});
        else if (auto* t = qobject_cast<QPlainTextEdit*>(w))
            values.append({f.column, t->toPlainText()});
        else if (auto* s = qobject_cast<QSpinBox*>(w))
            values.append({f.column, s->value()});
        else if (auto* c = qobject_cast<QComboBox*>(w))
            values.append({f.column, c->currentText()});
        else if (auto* b = qobject_cast<QCheckBox*>(w))
            values.append({f.column, b->isChecked()});
    }
    // The logo is always sent; empty bytes clear the column.
    values.append({kLogo, m_logoBytes});
    bool ok = false;
    ScreenAction::run(this, [&] {
        const Result r = SystemSettings(m_ctx.db, m_ctx.session).save(values);
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        ok = true;
    });
    // After a successful save the saved names become the loaded ones, so a second save compares
    // against what is stored now.
    if (ok) {
        m_modified = false;
        m_loadedName = name->text().trimmed();
        m_loadedShortName = shortName->text().trimmed();
        Q_EMIT saved();
    }
    return ok;
}

bool SystemSettingsDialog::saveAndClose() {
    if (!save()) return false;
    // m_closing makes mayClose() return true without asking.
    m_closing = true;
    accept();
    return true;
}

void SystemSettingsDialog::setCounter() {
    ScreenAction::run(this, [&] {
        // If the typed text is refused, nothing is written; setDeliveryCounter returns the next
        // number, which is shown and sent with nextNumberChanged.
        const Outcome<qint64> typed = NumberGenerator::typedCounter(m_counter->text());
        if (!typed) {
            MessageBoxes::show(this, typed.refusal());
            return;
        }
        const QString next = NumberGenerator(m_ctx.db, m_ctx.clock).setDeliveryCounter(*typed);
        // The field is rewritten from the parsed value.
        m_counter->setText(QString::number(*typed));
        MessageBoxes::info(this, QStringLiteral("送货单号已修改, 下一张送货单号为 %1").arg(next));
        Q_EMIT nextNumberChanged(next);
    });
}

void SystemSettingsDialog::resetSystem() {
    // Two confirmations; declining either one stops before anything is touched.
    if (!MessageBoxes::ask(this,
                           QStringLiteral("您是否确定要进行系统初始化操作，初始化后资料将被清除?"),
                           QStringLiteral("信息")))
        return;
    if (!MessageBoxes::ask(this,
                           QStringLiteral("初始化将清除所有送货单、客户资料、进货单和订单, "
                                          "无法撤消 (清除前自动备份一份)。\n真的要初始化吗?"),
                           QStringLiteral("信息"), Refusal::Icon::Warning))
        return;
    ScreenAction::run(this, [&] {
        const auto r = SystemReset(m_ctx.db, m_ctx.clock, m_ctx.dataFolder).run(m_ctx.session);
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        // nextNumber is empty when numbers are typed by hand; the counter field is then read again
        // because the reset changed the counters.
        Q_EMIT systemReset(r->nextNumber);
        m_counter->setText(
            QString::number(NumberGenerator(m_ctx.db, m_ctx.clock).deliveryCounter()));
        MessageBoxes::info(this, QStringLiteral("系统已初始化！"));
    });
}

// Answering no discards the edits and lets the window close; answering yes closes it only if
// save() succeeds.
bool SystemSettingsDialog::mayClose() {
    if (m_closing || !m_modified) return true;
    if (!MessageBoxes::ask(this, QStringLiteral("您修改了这笔记录,要保存吗?"),
                           QStringLiteral("信息")))
        return true;
    return save();
}

// Escape and the window's close button both go through reject, so unsaved edits are offered for
// saving first.
void SystemSettingsDialog::reject() {
    if (!mayClose()) return;
    m_closing = true;
    QDialog::reject();
}

}  // namespace dd
