/*
 * Opens a data-folder template in the report designer. TemplateFiles loads the file, and the user
 * may fall back to the built-in layout when it cannot be read. Every save from the designer goes
 * through TemplateFiles::save. A process-wide runner set by setRunner replaces the designer's
 * modal loop when present.
 */
#include "cheques/TemplateDesign.h"

#include "cheques/TemplateFiles.h"
#include "data/BuiltinTemplates.h"
#include "report/ReportDesigner.h"
#include "report/TemplateXml.h"
#include "widgets/MessageBoxes.h"

namespace dd {

namespace {
// Function-local static, so the runner stays empty until setRunner is called.
TemplateDesign::Runner& runner() {
    static TemplateDesign::Runner r;
    return r;
}
}  // namespace

void TemplateDesign::setRunner(Runner r) {
    runner() = std::move(r);
}

bool TemplateDesign::open(QWidget* parent, const QString& folder, const QString& file,
                          const std::function<void(report::ReportDesigner&)>& prepare) {
    const TemplateFiles files(folder);
    QByteArray xml;
    // load already falls back to the built-in layout for a missing file, so a refusal here means
    // the file is unreadable or damaged, or that no built-in layout exists.
    if (const auto loaded = files.load(file)) {
        xml = loaded->xml;
    } else {
        if (!MessageBoxes::ask(parent, loaded.refusal().message +
                                           QStringLiteral("\n\n是否从程序自带的格式重新设计? "
                                                          "(保存时原文件另存为 .bak)")))
            return false;
        xml = BuiltinTemplates::xml(file);
    }
    QString error;
    const auto parsed = report::TemplateXml::parse(xml, &error);
    if (!parsed) {
        MessageBoxes::warning(parent, error);
        return false;
    }
    report::ReportDesigner designer(*parsed, parent);
    designer.setWindowTitle(QStringLiteral("报表设计 - %1").arg(files.path(file)));
    bool saved = false;
    // A failed save passes its reason back through message and leaves saved as it was.
    designer.setSaveHandler([&](const QByteArray& bytes, QString* message) {
        const Result r = files.save(file, bytes);
        if (!r) {
            if (message) *message = r.refusal().message;
            return false;
        }
        saved = true;
        return true;
    });
    if (prepare) prepare(designer);
    if (runner())
        runner()(designer);
    else
        designer.exec();
    // True once any save during this session succeeded.
    return saved;
}

}  // namespace dd
