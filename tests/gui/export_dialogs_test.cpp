/*
 * Tests of the export dialogs: each test first queues an answer with WhenTheDialogShows, then
 * calls AskPlanFile or AskCoordinatesFile. The answer runs inside the modal dialog's event loop,
 * finds the child widgets by object name, reads or sets them and accepts. The test then checks the
 * returned target or file name.
 */
#include "gui/export_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>

#include "support/test_support.h"

namespace geo {
namespace {

// Answers the export dialog once it shows.
void WhenTheDialogShows(std::function<void(QFileDialog*)> f) {
  // The timer polls every 5 ms from the modal dialog's own loop. It stops and deletes itself once
  // it finds a visible QFileDialog, so each call answers one dialog only.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, f] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    f(dialog);
  });
  timer->start();
}

TEST(ExportDialogs, ThePlansScaleAndSheets) {
  test::TempDir dir;
  const std::string base = dir.File("retea");
  // As it opens: the most detailed scale that fits, on one page.
  WhenTheDialogShows([](QFileDialog* dialog) {
    auto* scale = dialog->findChild<QComboBox*>(QStringLiteral("PlanScale"));
    auto* sheets = dialog->findChild<QCheckBox*>(QStringLiteral("PlanSheets"));
    ASSERT_NE(scale, nullptr);
    ASSERT_NE(sheets, nullptr);
    EXPECT_EQ(scale->currentIndex(), 0);
    EXPECT_FALSE(sheets->isChecked());
    QMetaObject::invokeMethod(dialog, "accept");
  });
  // The answer must already be queued here, since this call returns only after the dialog closes.
  std::optional<PlanTarget> target = AskPlanFile(nullptr, base);
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->options.scale, 0);
  EXPECT_FALSE(target->options.sheets);

  WhenTheDialogShows([](QFileDialog* dialog) {
    auto* scale = dialog->findChild<QComboBox*>(QStringLiteral("PlanScale"));
    // The scale is picked by its text; the returned options.scale then holds the denominator,
    // 1000, while index 0 gave 0.
    scale->setCurrentIndex(scale->findText(QStringLiteral("1:1000")));
    dialog->findChild<QCheckBox*>(QStringLiteral("PlanSheets"))->setChecked(true);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  target = AskPlanFile(nullptr, base);
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->fileName, base + ".pdf");
  EXPECT_EQ(target->options.scale, 1000);
  EXPECT_TRUE(target->options.sheets);
}

TEST(ExportDialogs, LandXmlAmongTheCoordinateTypes) {
  test::TempDir dir;
  WhenTheDialogShows([](QFileDialog* dialog) {
    // Choosing the type as a user would: the proposed name follows it.
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    const int i = types->findText(QStringLiteral("LandXML 1.2 (*.xml)"));
    ASSERT_GE(i, 0);
    types->setCurrentIndex(i);
    // setCurrentIndex alone emits no activated signals, so they are emitted by hand for the dialog
    // to react as to a user's choice.
    emit types->activated(i);
    emit types->textActivated(types->itemText(i));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  const std::optional<std::string> file = AskCoordinatesFile(nullptr, dir.File("retea"));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(*file, dir.File("retea.xml"));
}

}  // namespace
}  // namespace geo
