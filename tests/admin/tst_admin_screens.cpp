// The backup, restore and system settings screens, driven by keyboard.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include "ScreenFixture.h"
#include "admin/Backup.h"
#include "admin/BackupDialog.h"
#include "admin/BackupRestoreDialog.h"
#include "admin/RestoreDialog.h"
#include "admin/SystemSettingsDialog.h"
#include "core/NumberGenerator.h"
#include "data/Settings.h"
#include "widgets/MessageBoxes.h"

using namespace dd;
using namespace dd::test;

namespace {

// Counts the rows of shd, so a test can see whether a restore or a reset changed the data.
int notes(Database& db) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt();
}

// Adds one note with the given number, customer 甲, status 已打印 and a single line (P1 螺丝 1 2).
void addNote(Database& db, const QString& number) {
    test::addNote(db, number, QStringLiteral("甲"), QStringLiteral("已打印"),
                  {{QStringLiteral("P1"), QStringLiteral("螺丝"), 1, 2}});
}

// Keeps only the first line of each recorded box text, in the order the boxes were recorded, so
// tests compare headlines and ignore any detail after a newline.
QStringList boxTexts() {
    QStringList texts;
    for (const MessageBoxes::Record& r : MessageBoxes::recorded())
        texts << r.text.section(QLatin1Char('\n'), 0, 0);
    return texts;
}

}  // namespace

class TestAdminScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    // Recording is started anew before each test function and stopped after it, so boxTexts() sees
    // only the current test's boxes.
    void init() { MessageBoxes::startRecording(true); }
    void cleanup() { MessageBoxes::stopRecording(); }

    void backupByKeyboard() {
        // The fixed time 2026-12-12 09:15:30 gives the folder 20261212 and, once a backup is done,
        // the label "2026-12-12 09:15:30 周六".
        ScreenFixture f(QDateTime(QDate(2026, 12, 12), QTime(9, 15, 30)));
        QTemporaryDir data;
        AppContext& ctx = f.context(ScreenFixture::admin(), data.path());
        addNote(f.db(), QStringLiteral("2026120001"));
        BackupDialog dialog(ctx);
        QVERIFY(ScreenFixture::show(&dialog, dialog.sizeHint()));
        ScreenFixture::screenshot(&dialog, QStringLiteral("backup"));
        // No backup has been taken yet, so the last-time label starts empty.
        QCOMPARE(dialog.lastTimeLabel()->text(), QString());
        const QString today = data.filePath(QStringLiteral("数据备份/20261212"));
        QCOMPARE(QDir::fromNativeSeparators(dialog.pathBox()->text()), today);
        // The proposed folder is read-only; it changes only through the folder chooser.
        QVERIFY(dialog.pathBox()->isReadOnly());

        // F2 runs the backup. On success it shows a single box, fills the bar to 100, writes
        // kxdb.db and updates both last-backup labels.
        press(Qt::Key_F2);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("数据备份完毕!")});
        QCOMPARE(dialog.progressBar()->value(), 100);
        QVERIFY(QFileInfo::exists(today + QStringLiteral("/kxdb.db")));
        QCOMPARE(dialog.lastTimeLabel()->text(), QStringLiteral("2026-12-12 09:15:30 周六"));
        QCOMPARE(QDir::fromNativeSeparators(dialog.lastFolderLabel()->text()), today);

        // A folder of the user's choice; a cancelled chooser leaves the box as it was.
        const QString chosen = data.filePath(QStringLiteral("移动硬盘"));
        // A chooser that returns an empty string stands for a cancelled dialog, and the path box
        // keeps today's folder.
        dialog.setFolderChooser([](const QString&) { return QString(); });
        dialog.chooseFolder();
        QCOMPARE(QDir::fromNativeSeparators(dialog.pathBox()->text()), today);
        // The folder is captured by reference. After the next F2 the backup lands there, and
        // Backup::last records that folder.
        dialog.setFolderChooser([&](const QString&) { return chosen; });
        dialog.chooseFolder();
        press(Qt::Key_F2);
        QVERIFY(QFileInfo::exists(chosen + QStringLiteral("/kxdb.db")));
        QCOMPARE(QDir::fromNativeSeparators(Backup::last(f.db()).folder), chosen);

        // Escape closes the dialog.
        press(Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }

    void restoreAsksAndOnlyForAdmins() {
        ScreenFixture f(QDateTime(QDate(2026, 12, 12), QTime(9, 15, 30)));
        // On Postgres there is no database file to swap, so the test is skipped.
        if (usingPostgres()) QSKIP("restoring a backup file is a SQLite file operation");
        QTemporaryDir data;
        AppContext& ctx = f.context(ScreenFixture::admin(), data.path());
        addNote(f.db(), QStringLiteral("2026120001"));
        // The backup in b holds only the first note. Adding a second note afterwards lets the test
        // see the restore take the count from 2 back to 1.
        QVERIFY(
            Backup(f.db(), f.clock(), data.path()).run(data.filePath(QStringLiteral("b"))).ok());
        addNote(f.db(), QStringLiteral("2026120002"));

        {
            RestoreDialog dialog(ctx);
            QVERIFY(ScreenFixture::show(&dialog, dialog.sizeHint()));
            ScreenFixture::screenshot(&dialog, QStringLiteral("restore"));
            // The file of the last backup is proposed.
            QCOMPARE(QDir::fromNativeSeparators(dialog.fileBox()->text()),
                     data.filePath(QStringLiteral("b/kxdb.db")));
            // The last-backup time is shown because the backup above recorded one.
            QVERIFY(!dialog.lastTimeLabel()->text().isEmpty());
            // No: nothing changes and nothing is said to be done.
            MessageBoxes::setAnswer(false);
            press(Qt::Key_F2);
            QCOMPARE(boxTexts(), QStringList{QStringLiteral("您是否确定恢复备份资料吗?")});
            QCOMPARE(MessageBoxes::last().caption, QStringLiteral("提示信息"));
            QCOMPARE(MessageBoxes::last().icon, Refusal::Icon::Warning);
            QCOMPARE(notes(f.db()), 2);
            QVERIFY(dialog.isVisible());

            // The old boxes are cleared, so the list below holds only the question and the result
            // of this second attempt.
            MessageBoxes::clearRecorded();
            MessageBoxes::setAnswer(true);
            // restored must fire exactly once, and the dialog closes itself after a successful
            // restore.
            QSignalSpy restored(&dialog, &RestoreDialog::restored);
            press(Qt::Key_F2);
            QCOMPARE(boxTexts(), (QStringList{QStringLiteral("您是否确定恢复备份资料吗?"),
                                              QStringLiteral("数据恢复完毕!")}));
            QCOMPARE(restored.count(), 1);
            QVERIFY(!dialog.isVisible());
        }
        // After the restore the database holds only the note that was in the backup.
        QCOMPARE(notes(f.db()), 1);

        MessageBoxes::clearRecorded();
        // A context with the right 操作 is refused before any question is asked, and the menu
        // reports that nothing was restored.
        AppContext& clerk =
            f.context(Session{QStringLiteral("小王"), QStringLiteral("操作")}, data.path());
        BackupRestoreDialog menu(clerk);
        QVERIFY(ScreenFixture::show(&menu, menu.sizeHint()));
        menu.openRestore();
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("管理权限用户才能恢复数据!")});
        QVERIFY(!menu.wasRestored());
    }

    // Focus starts on 中文名称, and Enter walks on to 中文简称, 公司地址 and 公司电话 in that order.
    void settingsByKeyboard() {
        ScreenFixture f;
        QTemporaryDir data;
        AppContext& ctx = f.context(ScreenFixture::admin(), data.path());
        SystemSettingsDialog dialog(ctx);
        QVERIFY(ScreenFixture::show(&dialog));
        QSignalSpy saved(&dialog, &SystemSettingsDialog::saved);
        // The company name has the keyboard: type it, Enter on to the next fields.
        QVERIFY(dialog.editor(QStringLiteral("中文名称"))->hasFocus());
        // The field is cleared first so the typed text replaces the stored name instead of being
        // appended to it.
        qobject_cast<QLineEdit*>(dialog.editor(QStringLiteral("中文名称")))->clear();
        type(QStringLiteral("Hengtong"));
        press(Qt::Key_Return);
        QVERIFY(dialog.editor(QStringLiteral("中文简称"))->hasFocus());
        // Enter on 中文简称 without typing leaves it unchanged.
        press(Qt::Key_Return);
        QVERIFY(dialog.editor(QStringLiteral("公司地址"))->hasFocus());
        type(QStringLiteral("No. 8"));
        press(Qt::Key_Return);
        QVERIFY(dialog.editor(QStringLiteral("公司电话"))->hasFocus());
        type(QStringLiteral("0571-888"));
        QVERIFY(dialog.isModified());
        ScreenFixture::screenshot(&dialog, QStringLiteral("system-settings"));
        // Alt+T saves and closes without any message box and emits saved once. The values are then
        // read back from the database to show they were stored.
        press(Qt::Key_T, Qt::AltModifier);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(boxTexts(), QStringList());
        const Settings s(f.db());
        QCOMPARE(s.text(QStringLiteral("中文名称")), QStringLiteral("Hengtong"));
        // The short name was the full name: it follows (the window's title shows it).
        QCOMPARE(s.text(QStringLiteral("中文简称")), QStringLiteral("Hengtong"));
        QCOMPARE(s.text(QStringLiteral("公司地址")), QStringLiteral("No. 8"));
        QCOMPARE(s.text(QStringLiteral("公司电话")), QStringLiteral("0571-888"));
    }

    // Two files are prepared: a real 40×20 red PNG, and a text file that only has a .png name.
    void logoIsAddedAndRemoved() {
        ScreenFixture f;
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("标志.png"));
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        const QString text = dir.filePath(QStringLiteral("not-a-picture.png"));
        QFile t(text);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("hello");
        t.close();

        SystemSettingsDialog dialog(f.ctx());
        QVERIFY(ScreenFixture::show(&dialog));
        // The chooser returns the text file, so addLogo reports 无法读取图片 and the dialog stays
        // unmodified.
        dialog.setPictureChooser([&] { return text; });
        dialog.addLogo();
        QVERIFY(MessageBoxes::last().text.contains(QStringLiteral("无法读取图片")));
        QVERIFY(!dialog.isModified());
        dialog.setPictureChooser([&] { return picture; });
        dialog.addLogo();
        QVERIFY(dialog.isModified());
        press(Qt::Key_T, Qt::AltModifier);
        QVERIFY(!dialog.isVisible());
        // The bytes stored under 公司图标 must decode back into an image of the saved size, 40×20.
        QImage stored;
        QVERIFY(
            stored.loadFromData(Settings(f.db()).value(QStringLiteral("公司图标")).toByteArray()));
        QCOMPARE(stored.size(), QSize(40, 20));

        // A second dialog opens on the saved logo. removeLogo followed by Alt+T leaves 公司图标 null.
        SystemSettingsDialog again(f.ctx());
        QVERIFY(ScreenFixture::show(&again));
        again.removeLogo();
        press(Qt::Key_T, Qt::AltModifier);
        QVERIFY(Settings(f.db()).value(QStringLiteral("公司图标")).isNull());
    }

    // keep is the answer given to the save question that Escape raises.
    void escAsksAboutUnsavedChanges_data() {
        QTest::addColumn<bool>("keep");
        QTest::newRow("yes keeps them") << true;
        QTest::newRow("no drops them") << false;
    }
    void escAsksAboutUnsavedChanges() {
        QFETCH(bool, keep);
        ScreenFixture f;
        SystemSettingsDialog dialog(f.ctx());
        QVERIFY(ScreenFixture::show(&dialog));
        // Typing in 联系人 and toggling 是否删除 with Space leave the dialog with unsaved changes.
        dialog.editor(QStringLiteral("联系人"))->setFocus();
        type(QStringLiteral("Zhou"));
        auto* remove = dialog.editor(QStringLiteral("是否删除"));
        remove->setFocus();
        press(Qt::Key_Space);
        // Escape asks once, and either answer closes the dialog. Yes stores both edits, while No
        // leaves 联系人 empty and the flag false.
        MessageBoxes::setAnswer(keep);
        press(Qt::Key_Escape);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("您修改了这笔记录,要保存吗?")});
        QVERIFY(!dialog.isVisible());
        const Settings s(f.db());
        QCOMPARE(s.text(QStringLiteral("联系人")), keep ? QStringLiteral("Zhou") : QString());
        QCOMPARE(s.flag(QStringLiteral("是否删除")), keep);
    }

    // The custom rule enables 自定格式. Saving with an empty prefix is refused with a message about 前缀
    // and the dialog stays open; after SH is typed the save succeeds.
    void refusedValueKeepsTheScreenOpen() {
        ScreenFixture f;
        SystemSettingsDialog dialog(f.ctx());
        QVERIFY(ScreenFixture::show(&dialog));
        auto* rule = qobject_cast<QComboBox*>(dialog.editor(QStringLiteral("月天格式")));
        auto* prefix = dialog.editor(QStringLiteral("自定格式"));
        QVERIFY(!prefix->isEnabled());
        rule->setFocus();
        rule->setCurrentText(Settings::ruleCustom());
        QVERIFY(prefix->isEnabled());
        press(Qt::Key_T, Qt::AltModifier);
        QVERIFY(dialog.isVisible());
        QVERIFY(MessageBoxes::last().text.contains(QStringLiteral("前缀")));
        prefix->setFocus();
        type(QStringLiteral("SH"));
        press(Qt::Key_T, Qt::AltModifier);
        QVERIFY(!dialog.isVisible());
        // With the custom prefix SH, the first delivery number is SH followed by 0001.
        QCOMPARE(NumberGenerator(f.db(), f.clock()).generateDelivery(), QStringLiteral("SH0001"));
    }

    void numberingSwitchCounterAndReset() {
        ScreenFixture f;
        QTemporaryDir data;
        AppContext& ctx = f.context(ScreenFixture::admin(), data.path());
        // With 2026120001 already stored, the next number shown is 2026120002.
        addNote(f.db(), QStringLiteral("2026120001"));
        // The desk has shown this month's first number.
        QCOMPARE(NumberGenerator(f.db(), f.clock()).generateDelivery(),
                 QStringLiteral("2026120002"));
        SystemSettingsDialog dialog(ctx);
        QVERIFY(ScreenFixture::show(&dialog));
        QSignalSpy numbering(&dialog, &SystemSettingsDialog::numberingChanged);
        QSignalSpy next(&dialog, &SystemSettingsDialog::nextNumberChanged);
        QSignalSpy reset(&dialog, &SystemSettingsDialog::systemReset);

        // The switch is written the moment it is clicked, and disables the rule.
        auto* typed = dialog.editor(QStringLiteral("是否生成单号"));
        typed->setFocus();
        press(Qt::Key_Space);
        QVERIFY(Settings(f.db()).flag(QStringLiteral("是否生成单号")));
        QVERIFY(!dialog.editor(QStringLiteral("月天格式"))->isEnabled());
        QCOMPARE(numbering.count(), 1);
        QVERIFY(!dialog.isModified());
        press(Qt::Key_Space);
        QVERIFY(!Settings(f.db()).flag(QStringLiteral("是否生成单号")));

        // Non-numeric input is ignored without a signal. Entering 41 announces 2026120042, so the
        // next number is one past the typed counter.
        dialog.counterBox()->setFocus();
        dialog.counterBox()->selectAll();
        type(QStringLiteral("abc"));
        press(Qt::Key_Return);
        QCOMPARE(next.count(), 0);
        dialog.counterBox()->selectAll();
        type(QStringLiteral("41"));
        press(Qt::Key_Return);
        QCOMPARE(next.count(), 1);
        QCOMPARE(next.first().first().toString(), QStringLiteral("2026120042"));

        // The reset asks twice; No stops it at once.
        MessageBoxes::clearRecorded();
        MessageBoxes::setAnswer(false);
        dialog.button(QStringLiteral("系统初始化"))->setFocus();
        press(Qt::Key_Space);
        QCOMPARE(boxTexts().size(), 1);
        QCOMPARE(notes(f.db()), 1);
        MessageBoxes::clearRecorded();
        // With Yes there are two questions plus 系统已初始化！, making three boxes. shd is emptied, and
        // systemReset carries 2026120001 as the next number.
        MessageBoxes::setAnswer(true);
        press(Qt::Key_Space);
        QCOMPARE(boxTexts().size(), 3);
        QCOMPARE(boxTexts().last(), QStringLiteral("系统已初始化！"));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(notes(f.db()), 0);
        QCOMPARE(reset.first().first().toString(), QStringLiteral("2026120001"));
    }
};

// QTEST_MAIN creates a full QApplication, which the dialogs need.
QTEST_MAIN(TestAdminScreens)
#include "tst_admin_screens.moc"
