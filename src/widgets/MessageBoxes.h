#pragma once

#include <QList>
#include <QString>

#include "data/Refusal.h"

class QWidget;

namespace dd {

// Every message box of the program goes through here, so captions and icons stay consistent and
// widget tests can record messages instead of blocking on a modal box.
class MessageBoxes {
public:
    // Shows a service refusal with its own caption and icon.
    static void show(QWidget* parent, const Refusal& refusal);
    static void info(QWidget* parent, const QString& text,
                     const QString& caption = QStringLiteral("信息"));
    static void warning(QWidget* parent, const QString& text,
                        const QString& caption = QStringLiteral("信息"));
    static void error(QWidget* parent, const QString& text,
                      const QString& caption = QStringLiteral("信息"));
    // A Yes/No question; true on Yes. The default button is No.
    static bool ask(QWidget* parent, const QString& text,
                    const QString& caption = QStringLiteral("提示信息"),
                    Refusal::Icon icon = Refusal::Icon::Question);

    // Test hook: while recording, boxes are not shown but kept in a list, and questions get
    // `answer` as their reply.
    struct Record {
        QString text;
        QString caption;
        Refusal::Icon icon = Refusal::Icon::Information;
        bool question = false;
    };
    static void startRecording(bool answer = true);
    static void stopRecording();
    static void setAnswer(bool answer);
    static bool recording();
    static const QList<Record>& recorded();
    // The last recorded box (an empty record when none was shown).
    static Record last();
    static void clearRecorded();

private:
    static bool present(QWidget* parent, const Record& r);
};

}  // namespace dd
