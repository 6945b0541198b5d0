/*
 * Checks the controller that owns the log window and the functions that make its dialogs. The
 * fixture gives the controller a content factory that counts its calls, so a test can tell a
 * reused window from a rebuilt one, and a preferences store in memory that outlasts each window.
 * Opening, and letting go after a close, happen on a later turn of the event loop, so the tests
 * call turn() before they look at the result. The dialog tests need no fixture: they make each
 * dialog and read its properties without showing it.
 */
#include "tray/log_viewer_content.h"
#include "tray/log_viewer_window_controller.h"

#include "test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace vandril;
using namespace vandril::app;
using namespace vandril::test;
using namespace Qt::StringLiterals;

namespace {

class LogWindowTest : public ::testing::Test {
protected:
    MemoryPreferences preferences;
    int built = 0;
    // Declared last, so that built and preferences exist before the controller and are destroyed
    // after it.
    LogViewerWindowController controller{[this] {
                                             ++built;
                                             return new QLabel(u"content %1"_s.arg(built));
                                         },
                                         preferences};

    static void turn() { QCoreApplication::processEvents(); }
};

} // namespace

TEST_F(LogWindowTest, ShowsOnTheNextTurnAndNeverTwice)
{
    controller.show();
    // show() only schedules the opening; the window is made when the event loop next turns.
    EXPECT_EQ(controller.window(), nullptr);
    turn();
    QWidget* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), u"Vandril Logs"_s);
    EXPECT_EQ(window->minimumSize(), QSize(620, 360));
    EXPECT_EQ(window->size(), QSize(900, 560));

    controller.show();
    turn();
    EXPECT_EQ(controller.window(), window);
    // One call of the factory for two calls of show(): the second reused the window.
    EXPECT_EQ(built, 1);
}

TEST_F(LogWindowTest, ShowRestoresAMinimisedWindow)
{
    controller.show();
    turn();
    QWidget* window = controller.window();
    window->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(window->isMinimized());
    controller.show();
    turn();
    EXPECT_EQ(controller.window(), window);
    EXPECT_FALSE(window->isMinimized());
}

TEST_F(LogWindowTest, ClosingDropsTheWindowAndTheNextShowBuildsAfresh)
{
    controller.show();
    turn();
    // A QPointer turns null when its widget is destroyed, so the deletion can be checked without a
    // dangling pointer.
    QPointer<QWidget> first = controller.window();
    first->close();
    EXPECT_EQ(controller.window(), first.data());
    turn();
    EXPECT_EQ(controller.window(), nullptr);
    // The controller lets go of the window within one turn, but the object may be destroyed later
    // than that, so this polls.
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));

    controller.show();
    turn();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_EQ(built, 2);
}

TEST_F(LogWindowTest, TheFrameComesBackAfterClosing)
{
    controller.show();
    turn();
    // Above the minimum of 620 by 360 and unlike the default of 900 by 560, so finding this size
    // again shows that the saved frame was used.
    controller.window()->resize(700, 420);
    turn();
    controller.window()->close();
    turn();
    EXPECT_FALSE(preferences.value(QString(LogViewerWindowController::frameKey)).toByteArray().isEmpty());

    controller.show();
    turn();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_EQ(controller.window()->size(), QSize(700, 420));
}

TEST(LogWindowDialogs, ArchiveProposesANamedZipInDownloads)
{
    TempHome home;
    struct Case {
        const char* name;
        bool hasDownloads;
        QString folder;
    };
    const Case cases[] = {
        {"Downloads folder", true, home.file(u"Downloads"_s)},
        {"no Downloads folder: home", false, home.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets up the folder itself, so neither depends on what the other left behind.
        if (c.hasDownloads)
            QDir().mkpath(home.file(u"Downloads"_s));
        else
            QDir(home.file(u"Downloads"_s)).removeRecursively();
        const std::unique_ptr<QFileDialog> dialog = makeArchiveDialog(home.path(), u"2026-12-17-031500"_s);
        // With Qt's own dialog the folder and the selected file come from Qt's widgets, not from a
        // platform dialog.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        EXPECT_EQ(dialog->windowTitle(), u"Archive Logs"_s);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(), QStringList{u"ZIP archives (*.zip)"_s});
        EXPECT_EQ(dialog->defaultSuffix(), u"zip"_s);
        // Canonical paths, because the temporary folder may be reached through a symbolic link.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(c.folder).canonicalPath());
        const QStringList selected = dialog->selectedFiles();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(QFileInfo(selected.constFirst()).fileName(), u"vandril-logs-2026-12-17-031500.zip"_s);
    }
}

TEST(LogWindowDialogs, ClearAsksWithClearAsTheDefaultAndCancel)
{
    const std::unique_ptr<QMessageBox> box = makeClearConfirmation();
    EXPECT_EQ(box->windowTitle(), u"Clear Logs?"_s);
    EXPECT_EQ(box->text(), u"Clear Logs?"_s);
    EXPECT_EQ(box->informativeText(),
              u"Empties the Vandril log files. This can't be undone and may remove detail that's useful for "
              u"troubleshooting."_s);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), u"Clear"_s);
    EXPECT_EQ(box->buttonRole(box->defaultButton()), QMessageBox::DestructiveRole);
    EXPECT_NE(box->button(QMessageBox::Cancel), nullptr);
    // Clear and Cancel, and no third button.
    EXPECT_EQ(box->buttons().size(), 2);

    const std::unique_ptr<QMessageBox> warning = makeLogWindowWarning(u"The archive could not be written."_s, u"Disk full"_s);
    EXPECT_EQ(warning->text(), u"The archive could not be written."_s);
    EXPECT_EQ(warning->informativeText(), u"Disk full"_s);
    EXPECT_EQ(warning->icon(), QMessageBox::Warning);
}

TEST_F(LogWindowTest, IsAWindowToAScreenReaderNamedByItsTitle)
{
    controller.show();
    turn();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(controller.window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), u"Vandril Logs"_s);
}
