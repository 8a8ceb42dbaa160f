/*
 * Routes every box through present(), which either shows a modal QMessageBox or, while recording
 * is on, appends the request to a process-wide list and answers at once. The public helpers only
 * build a Record with their icon and question flag. startRecording(), setAnswer() and
 * stopRecording() switch the shared recorder state that present() reads on every call.
 */
#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace dd {

namespace {

// The one shared recorder state; answer is the reply given to questions while on is set.
struct RecorderState {
    bool on = false;
    bool answer = true;
    QList<MessageBoxes::Record> records;
};

// Function-local static, created on first use and shared by every caller.
RecorderState& recorder() {
    static RecorderState s;
    return s;
}

// Maps the program's icon kinds onto QMessageBox icons, Error becoming Critical; the return after
// the switch covers values outside the enum.
QMessageBox::Icon iconOf(Refusal::Icon icon) {
    switch (icon) {
        case Refusal::Icon::Information:
            return QMessageBox::Information;
        case Refusal::Icon::Warning:
            return QMessageBox::Warning;
        case Refusal::Icon::Error:
            return QMessageBox::Critical;
        case Refusal::Icon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

// While recording, returns before any widget is built, so tests never block; a non-question
// reports true. A shown question defaults to No and gets its own labels with Y and N shortcuts.
// The result is true for any non-question, and true for a question only on Yes, so closing a
// question any other way counts as No.
bool MessageBoxes::present(QWidget* parent, const Record& r) {
    RecorderState& s = recorder();
    if (s.on) {
        s.records.append(r);
        return r.question ? s.answer : true;
    }
    QMessageBox box(iconOf(r.icon), r.caption, r.text,
                    r.question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    if (r.question) {
        box.setDefaultButton(QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    } else {
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    }
    return box.exec() == QMessageBox::Yes || !r.question;
}

void MessageBoxes::show(QWidget* parent, const Refusal& refusal) {
    present(parent, {refusal.message, refusal.caption, refusal.icon, false});
}

void MessageBoxes::info(QWidget* parent, const QString& text, const QString& caption) {
    present(parent, {text, caption, Refusal::Icon::Information, false});
}

void MessageBoxes::warning(QWidget* parent, const QString& text, const QString& caption) {
    present(parent, {text, caption, Refusal::Icon::Warning, false});
}

void MessageBoxes::error(QWidget* parent, const QString& text, const QString& caption) {
    present(parent, {text, caption, Refusal::Icon::Error, false});
}

bool MessageBoxes::ask(QWidget* parent, const QString& text, const QString& caption,
                       Refusal::Icon icon) {
    return present(parent, {text, caption, icon, true});
}

// Starts each recording with an empty list.
void MessageBoxes::startRecording(bool answer) {
    recorder().on = true;
    recorder().answer = answer;
    recorder().records.clear();
}

void MessageBoxes::stopRecording() {
    recorder().on = false;
    recorder().records.clear();
}

void MessageBoxes::setAnswer(bool answer) {
    recorder().answer = answer;
}
bool MessageBoxes::recording() {
    return recorder().on;
}
const QList<MessageBoxes::Record>& MessageBoxes::recorded() {
    return recorder().records;
}

// With nothing recorded this is a default Record: empty text and caption, Information icon, not a
// question.
MessageBoxes::Record MessageBoxes::last() {
    const auto& r = recorder().records;
    return r.isEmpty() ? Record{} : r.last();
}

void MessageBoxes::clearRecorded() {
    recorder().records.clear();
}

}  // namespace dd
