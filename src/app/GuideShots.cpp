/*
 * Takes screenshots of the program's windows into a guide folder by driving the GUI with simulated
 * keys. capture runs an action, photographs each new window it opens, answers that window with a
 * key and waits until all of them are closed. photograph saves each picture under images/ and
 * records it in a list kept by the object. writeIndex writes that list as images/shots.tsv, so it
 * is called after the captures. slugOf turns a caption into a file name, and settle lets pending
 * events run for a while.
 */
#include "GuideShots.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

namespace dd {

namespace {

// Windows a user sees as screens: main windows, dialogs and menus; not tooltips or list popups.
bool isScreen(const QWidget* w) {
    if (!w->isVisible() || !w->isWindow()) return false;
    // Menus are popups rather than Window or Dialog types, so they are accepted before the type
    // test.
    if (qobject_cast<const QMenu*>(w)) return true;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

void press(QWidget* window, QKeyCombination key) {
    QWidget* focus = QApplication::focusWidget();
    // The key goes to the focused child when it lies inside that window, so Enter presses whatever
    // has the focus; otherwise it goes to the window itself.
    QWidget* target = focus && window->isAncestorOf(focus) ? focus : window;
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

}  // namespace

GuideShots::GuideShots(QString guideFolder) : m_folder(std::move(guideFolder)) {
    // Creates the folder and its images subfolder up front so the first save has somewhere to
    // write.
    QDir(m_folder).mkpath(QStringLiteral("images"));
}

QString GuideShots::slugOf(const QString& caption) {
    static const QHash<QString, QString> known = {
        {QStringLiteral("登录"), QStringLiteral("login")},
        {QStringLiteral("打印送货单"), QStringLiteral("desk")},
        {QStringLiteral("送货单记录"), QStringLiteral("records")},
        {QStringLiteral("统计报表"), QStringLiteral("reports")},
        {QStringLiteral("客户订单"), QStringLiteral("orders")},
        {QStringLiteral("订单管理"), QStringLiteral("orders")},
        {QStringLiteral("进货管理"), QStringLiteral("purchases")},
        {QStringLiteral("产品资料"), QStringLiteral("products")},
        {QStringLiteral("用户管理"), QStringLiteral("users")},
        {QStringLiteral("客户资料"), QStringLiteral("customers")},
        {QStringLiteral("供应商"), QStringLiteral("suppliers")},
        {QStringLiteral("系统设置"), QStringLiteral("settings")},
        {QStringLiteral("界面设置"), QStringLiteral("interface-settings")},
        {QStringLiteral("报表设置"), QStringLiteral("print-formats")},
        {QStringLiteral("备份/恢复"), QStringLiteral("backup")},
        {QStringLiteral("支票打印"), QStringLiteral("cheques")},
        {QStringLiteral("帮助"), QStringLiteral("help-menu")},
        {QStringLiteral("关于"), QStringLiteral("about")},
        {QStringLiteral("送货汇总表(客户/月份)"), QStringLiteral("stats-customer-month")},
        {QStringLiteral("送货汇总表(客户)"), QStringLiteral("stats-customer")},
        {QStringLiteral("送货汇总表(车牌/月份)"), QStringLiteral("stats-plate-month")},
        {QStringLiteral("送货汇总表(车牌)"), QStringLiteral("stats-plate")},
        {QStringLiteral("送货汇总表(业务员)"), QStringLiteral("stats-salesman")},
        {QStringLiteral("送货汇总表(业务员/月份)"), QStringLiteral("stats-salesman-month")},
        {QStringLiteral("送货汇总表(月份)"), QStringLiteral("stats-month")},
        {QStringLiteral("送货汇总表(产品)"), QStringLiteral("stats-product")},
        {QStringLiteral("客户对账单"), QStringLiteral("statement")},
        {QStringLiteral("进货对账单"), QStringLiteral("purchase-reconciliation")},
        {QStringLiteral("利润统计"), QStringLiteral("profit")},
        {QStringLiteral("客户账款统计"), QStringLiteral("balances")},
        {QStringLiteral("库存报警查询"), QStringLiteral("stock-alarm")},
        {QStringLiteral("订单误期天数"), QStringLiteral("overdue-orders")},
    };
    // "产品资料&Z" → "产品资料", "&X 退出" → "退出", "送货汇总表\n(客户)" → "送货汇总表(客户)"
    QString plain = caption;
    // Only a single-letter accelerator is cut together with its letter, at the end or at the start
    // with an optional space; any other ampersands and line breaks are then dropped on their own.
    plain.remove(QRegularExpression(QStringLiteral("&[A-Za-z]$|^&[A-Za-z] ?")));
    plain.remove(QLatin1Char('&')).remove(QLatin1Char('\n'));
    plain = plain.trimmed();
    if (known.contains(plain)) return known.value(plain);
    // Unknown captions keep their text, with each run of file-name-unsafe characters, parentheses
    // and white space turned into one dash: "月报 (新)" becomes "月报-新-".
    plain.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|()（）\\s]+")),
                  QStringLiteral("-"));
    return plain;
}

void GuideShots::settle(int ms) {
    QElapsedTimer t;
    t.start();
    // Events are processed for up to 50 ms at a time with short waits in between, so timers and
    // deferred layouts run before a picture is taken.
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QTest::qWait(20);
    }
}

void GuideShots::photograph(QWidget* window, const QString& name, const QString& where) {
    const QString file = QStringLiteral("images/%1.png").arg(name);
    const QPixmap picture = window->grab();
    if (!picture.save(QDir(m_folder).filePath(file), "PNG"))
        qWarning("cannot write %s", qPrintable(QDir(m_folder).filePath(file)));
    // A picture taken again under the same name replaces the earlier one.
    m_shots.removeIf([&](const Shot& s) { return s.file == file; });
    m_shots.append({file, where, window->size()});
}

int GuideShots::capture(const QString& name, const QString& where,
                        const std::function<void()>& action,
                        const QList<QKeyCombination>& answers) {
    // Windows that are open before the action are ignored, so only what the action opens gets
    // photographed.
    QSet<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isScreen(w)) before.insert(w);

    // A QPointer becomes null when its handled window is deleted, so the checks below skip that
    // window.
    QList<QPointer<QWidget>> handled;
    QHash<QWidget*, qint64> firstSeen;
    QHash<QWidget*, qint64> answeredAt;
    QElapsedTimer clock;
    clock.start();
    bool actionDone = false;
    bool ok = true;
    int count = 0;

    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    // Runs every 100 ms inside this loop and also inside any nested loop a modal dialog starts, so
    // windows are handled while the action is still blocked in exec.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.elapsed();
        // Windows that ignored Esc are closed, then hidden.
        bool open = false;
        for (const QPointer<QWidget>& h : handled) {
            if (!h || !h->isVisible()) continue;
            open = true;
            // Time is counted from the key sent to the window: past 1.5 s the window is closed on
            // each tick, and past 3 s it is hidden and the run is marked failed.
            const qint64 since = now - answeredAt.value(h.data());
            if (since > 3000) {
                h->hide();
                ok = false;
            } else if (since > 1500) {
                h->close();
            }
        }
        QWidget* next = nullptr;
        QWidget* modal = QApplication::activeModalWidget();
        auto isHandled = [&](QWidget* w) {
            for (const QPointer<QWidget>& h : handled)
                if (h.data() == w) return true;
            return false;
        };
        // The active modal dialog comes first, since keys sent to other windows would not reach
        // it.
        if (modal && !isHandled(modal) && !before.contains(modal)) next = modal;
        if (!next)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (isScreen(w) && !before.contains(w) && !isHandled(w)) {
                    next = w;
                    break;
                }
        if (next) {
            if (!firstSeen.contains(next)) firstSeen.insert(next, now);
            // A window is photographed only after it has been seen for 700 ms.
            if (now - firstSeen.value(next) < 700) return;  // let it lay out and load
            ++count;
            // Pictures are named name, name-2, name-3 in the order the windows appear.
            photograph(next, count == 1 ? name : QStringLiteral("%1-%2").arg(name).arg(count),
                       where);
            handled.append(next);
            answeredAt.insert(next, now);
            // The n-th window gets the n-th answer and any window beyond the list gets Esc.
            // Example: with the answers {Enter}, the first window receives Enter and a second one
            // receives Esc.
            press(next,
                  count <= answers.size() ? answers[count - 1] : QKeyCombination(Qt::Key_Escape));
            return;
        }
        // The capture ends once the action has returned and no handled window is still visible.
        if (actionDone && !open) loop.quit();
        if (now > 30000) {
            qWarning("%s: windows still open after 30 s", qPrintable(name));
            ok = false;
            loop.quit();
        }
    });
    // The action starts from within the loop so the tick keeps running while the action blocks.
    QTimer::singleShot(0, &loop, [&] {
        action();
        actionDone = true;
    });
    tick.start();
    loop.exec();
    // Returns the number of windows photographed, or -1 when a window had to be hidden or time ran
    // out.
    return ok ? count : -1;
}

bool GuideShots::writeIndex() const {
    QFile f(QDir(m_folder).filePath(QStringLiteral("images/shots.tsv")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    QTextStream out(&f);
    // One line per picture: the file, a tab, the place text, a tab and the size, as in
    // images/login.png, the place, then 400x300.
    for (const Shot& s : m_shots)
        out << s.file << '\t' << s.where << '\t' << s.size.width() << 'x' << s.size.height()
            << '\n';
    return true;
}

}  // namespace dd
