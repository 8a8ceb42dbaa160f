/*
 * Dialog that lists the report formats, prints with one and maintains them. Its name box is the
 * input each action reads, and the list and the stored default only fill it. In Print mode it
 * binds the note given by setNote() to the named template and previews it. In the other mode it
 * imports, exports, designs and deletes templates, calling reload() after a change that alters the
 * list. Database errors are caught within each action and shown in a message box.
 */
#include "FormatChooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "FormatRegistry.h"
#include "data/DbError.h"
#include "data/Settings.h"
#include "masterdata/Products.h"
#include "report/PreviewWindow.h"
#include "report/Report.h"
#include "report/ReportDesigner.h"
#include "widgets/MessageBoxes.h"

namespace dd {

FormatChooser::FormatChooser(AppContext& ctx, Mode mode, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_mode(mode) {
    setWindowTitle(QStringLiteral("报表格式"));
    setObjectName(QStringLiteral("FormatChooser"));
    resize(420, 480);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("formatName"));
    auto* setDefault = new QPushButton(QStringLiteral("设为默认打印"), this);
    auto* top = new QHBoxLayout;
    top->addWidget(m_name, 1);
    top->addWidget(setDefault);
    // Each button is recorded in m_buttons so that button() can find it by its caption.
    m_buttons.append(setDefault);
    connect(setDefault, &QPushButton::clicked, this, &FormatChooser::setDefaultFormat);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("formatList"));
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // An empty item text leaves the name box as it is.
        if (item && !item->text().isEmpty()) m_name->setText(item->text());
    });
    // Moving through the list by keyboard picks as a click does.
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // The focus check stops list changes made by code, such as reload() clearing and filling
        // the list, from overwriting the name box.
        if (item && !item->text().isEmpty() && m_list->hasFocus()) m_name->setText(item->text());
    });

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    // Each button made here calls the given member function through a pointer to member and is
    // recorded in m_buttons.
    const auto addButton = [&](const QString& caption, auto slot) {
        auto* b = new QPushButton(caption, this);
        bottom->addWidget(b);
        m_buttons.append(b);
        connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
        return b;
    };
    if (mode == Mode::Print) {
        // Enter in the name box or the list prints the format named.
        QPushButton* print = addButton(QStringLiteral("打印 &P"), &FormatChooser::printNamed);
        // As the default button it takes Enter pressed in the name box or the list.
        print->setDefault(true);
    } else {
        auto* import = new QPushButton(QStringLiteral("导入格式&I"), this);
        auto* exportButton = new QPushButton(QStringLiteral("导出格式&O"), this);
        auto* design = new QPushButton(QStringLiteral("设计格式&E"), this);
        for (QPushButton* b : {import, exportButton, design}) {
            bottom->addWidget(b);
            m_buttons.append(b);
        }
        connect(import, &QPushButton::clicked, this, [this] { importTemplate(); });
        connect(exportButton, &QPushButton::clicked, this, [this] { exportTemplate(); });
        connect(design, &QPushButton::clicked, this, &FormatChooser::designNamed);
        addButton(QStringLiteral("删除 &D"), &FormatChooser::removeNamed);
    }
    auto* close = new QPushButton(QStringLiteral("关闭 &X"), this);
    bottom->addWidget(close);
    m_buttons.append(close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_list, 1);
    lay->addLayout(bottom);

    // Preview and designer are reached only through m_preview and m_designer; both run as modal
    // dialogs.
    m_preview = [this](const report::Report& r) {
        report::PreviewWindow w(r, this);
        w.exec();
    };
    m_designer = [this](const QByteArray& xml) {
        report::Report r;
        // Empty bytes open the designer on a blank report; bytes that fail to load bring a warning
        // and return empty bytes.
        if (!xml.isEmpty() && !r.load(xml)) {
            MessageBoxes::warning(this, r.errorString());
            return QByteArray();
        }
        report::ReportDesigner d(r.reportTemplate(), this);
        QByteArray saved;
        // Each save replaces the captured bytes, so the last save wins; closing without saving
        // returns empty bytes, which designNamed() takes as no change.
        connect(&d, &report::ReportDesigner::saved, &d,
                [&saved](const QByteArray& bytes) { saved = bytes; });
        d.exec();
        return saved;
    };
    reload();
}

// Both are kept as copies for the prints that follow.
void FormatChooser::setNote(const NoteView& note, const BindOptions& options) {
    m_note = note;
    m_options = options;
}

void FormatChooser::reload() {
    try {
        m_list->clear();
        FormatRegistry formats(m_ctx.db);
        for (const PrintFormat& f : formats.list())
            m_list->addItem(f.name);
        // The list's selection is not moved to the default; only the name box shows it.
        const QVariant stored = Settings(m_ctx.db).value(QStringLiteral("默认格式"));
        // A NULL stored default leaves the name box as it was.
        if (!stored.isNull()) m_name->setText(stored.toString());
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
    }
}

QString FormatChooser::nameText() const {
    return m_name->text();
}
void FormatChooser::setNameText(const QString& name) {
    m_name->setText(name);
}

// The match is on the exact caption, the "&" mnemonic included, e.g. "打印 &P"; null when no button
// has it.
QPushButton* FormatChooser::button(const QString& caption) const {
    for (QPushButton* b : m_buttons)
        if (b->text() == caption) return b;
    return nullptr;
}

void FormatChooser::setDefaultFormat() {
    try {
        FormatRegistry(m_ctx.db).setDefaultFormat(m_name->text());
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
    }
}

bool FormatChooser::printNamed() {
    const QString name = m_name->text();
    // The name is checked before any database work; a refusal is shown and nothing prints.
    const Result printable = FormatRegistry::checkPrintable(name);
    if (!printable) {
        MessageBoxes::show(this, printable.refusal());
        return false;
    }
    try {
        report::Report r;
        NoteBinding binding(m_ctx.db);
        const auto bytes = FormatRegistry(m_ctx.db).findTemplate(name);
        // A format that is missing or has no template prints nothing and says nothing.
        if (!bytes) return false;
        if (!r.load(*bytes)) {
            MessageBoxes::warning(this, r.errorString());
            return false;
        }
        // Record mode appends the desk's new products here; desk mode does it when the note is
        // stored, once for the whole chooser session.
        if (m_note.source == NoteSource::Record && !m_options.deskCustomer.isEmpty() &&
            Settings(m_ctx.db).flag(QStringLiteral("是否追加")))
            Products(m_ctx.db).appendUnknown(m_options.deskCustomer);
        // Binding uses the name the registry holds for the format found, not the typed text.
        binding.bind(r, FormatRegistry(m_ctx.db).find(name)->name, m_note, m_options);
        // The count grows with each bind, whether or not a preview callable is set.
        ++m_printCount;
        if (m_preview) m_preview(r);
        return true;
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
        return false;
    }
}

bool FormatChooser::removeNamed() {
    const QString name = m_name->text();
    // The statement format is refused before the delete question is asked.
    if (FormatRegistry::sameName(name, FormatRegistry::statementFormat())) {
        MessageBoxes::warning(this, QStringLiteral("请不要删除客户对账单格式！"));
        return false;
    }
    if (!MessageBoxes::ask(this, FormatRegistry::deleteQuestion())) return false;
    try {
        const Result removed = FormatRegistry(m_ctx.db).remove(name);
        if (!removed) {
            MessageBoxes::show(this, removed.refusal());
            return false;
        }
        reload();
        return true;
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
        return false;
    }
}

bool FormatChooser::importTemplate(const QString& given) {
    QString path = given;
    if (path.isEmpty())
        path = QFileDialog::getOpenFileName(this, QStringLiteral("导入报表格式"), QString(),
                                            QStringLiteral("报表模板 (*.xml);;所有文件 (*)"));
    if (path.isEmpty()) return false;
    QString name = m_name->text().trimmed();
    // With an empty name box the file's name without its last extension is used: "送货单.v2.xml"
    // gives "送货单.v2".
    if (name.isEmpty()) name = QFileInfo(path).completeBaseName();
    try {
        const auto id = FormatRegistry(m_ctx.db).importFile(name, path);
        if (!id) {
            MessageBoxes::show(this, id.refusal());
            return false;
        }
        reload();
        // reload() may put the stored default into the name box, so the imported name is set after
        // it.
        m_name->setText(name);
        MessageBoxes::info(this, QStringLiteral("报表格式\"%1\"已经导入!").arg(name));
        return true;
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
        return false;
    }
}

bool FormatChooser::exportTemplate(const QString& given) {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        MessageBoxes::warning(this, QStringLiteral("请先选择报表格式"));
        return false;
    }
    QString path = given;
    if (path.isEmpty())
        path = QFileDialog::getSaveFileName(this, QStringLiteral("导出报表格式"),
                                            name + QStringLiteral(".xml"),
                                            QStringLiteral("报表模板 (*.xml)"));
    if (path.isEmpty()) return false;
    try {
        const Result written = FormatRegistry(m_ctx.db).exportFile(name, path);
        if (!written) {
            MessageBoxes::show(this, written.refusal());
            return false;
        }
        return true;
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
        return false;
    }
}

bool FormatChooser::designNamed() {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        MessageBoxes::warning(this, QStringLiteral("请先选择报表格式"));
        return false;
    }
    try {
        FormatRegistry formats(m_ctx.db);
        const auto existing = formats.find(name);
        // A format without a template opens the designer on a blank report.
        const QByteArray edited = m_designer(formats.findTemplate(name).value_or(QByteArray()));
        if (edited.isEmpty()) return false;
        // A format already found is stored under the name the registry holds for it; a new one
        // gets the typed name.
        const auto id = formats.importTemplate(existing ? existing->name : name, edited);
        if (!id) {
            MessageBoxes::show(this, id.refusal());
            return false;
        }
        reload();
        return true;
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
        return false;
    }
}

}  // namespace dd
