/*
 * Checks the read-only view that shows reports: how its text splits into lines, how it scrolls
 * instead of wrapping, how it puts a given line on top, and how a mouse drag selects text that
 * Ctrl+C copies while typed keys change nothing. Each test builds its own view. Tests that read
 * scroll-bar ranges or map mouse positions first resize and show the view, so the layout has a
 * viewport of known size.
 */
#include "gui/memo_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <string>

#include "gui/qstring_print.h"

namespace geo {
namespace {

TEST(MemoViewTest, LinesEndAtEveryKindOfLineEnd) {
  MemoView memo;
  EXPECT_EQ(memo.LineCount(), 1);  // empty: one empty line
  memo.SetText("COORDONATE PROVIZORII\r\n=====================\r\n\r\nA  1.0\r\n");
  EXPECT_EQ(memo.LineCount(), 5);
  EXPECT_EQ(memo.Line(0), "COORDONATE PROVIZORII");
  EXPECT_EQ(memo.Line(2), "");
  EXPECT_EQ(memo.Line(4), "");  // the report ends with a line break
  EXPECT_EQ(memo.toPlainText(), "COORDONATE PROVIZORII\n=====================\n\nA  1.0\n");
  // A lone CR and a lone LF each end a line, and toPlainText gives both back as LF.
  memo.SetText("a\rb\nc");
  EXPECT_EQ(memo.toPlainText(), "a\nb\nc");
  memo.SetText("\r\n");  // an empty report: one line break
  EXPECT_EQ(memo.LineCount(), 2);
  EXPECT_EQ(memo.toPlainText(), "\n");
}

TEST(MemoViewTest, LongLinesScrollInsteadOfWrapping) {
  MemoView memo;
  // The size is fixed before showing, so the scroll-bar ranges below come from a known viewport
  // rather than a default one.
  memo.resize(423, 322);
  memo.show();
  memo.SetText(std::string(1000, 'x') + "\r\n");
  EXPECT_EQ(memo.LineCount(), 2);
  EXPECT_GT(memo.horizontalScrollBar()->maximum(), 0);
  // The one long line overflows the width, but the two lines fit the height.
  EXPECT_EQ(memo.verticalScrollBar()->maximum(), 0);

  std::string many;
  for (int i = 0; i < 1000; ++i) many += "line " + std::to_string(i) + "\r\n";
  memo.SetText(many);
  EXPECT_EQ(memo.horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(memo.verticalScrollBar()->maximum(), 900);
}

TEST(MemoViewTest, ShowsFromAGivenLineAlsoNearTheEnd) {
  MemoView memo;
  memo.resize(423, 322);
  memo.show();
  // This rule makes the text scroll sideways, so the test can check that ShowFromLine returns to
  // the first column.
  std::string many = std::string(300, '-') + "\r\n";  // wider than the view
  for (int i = 1; i < 1000; ++i) many += "line " + std::to_string(i) + "\r\n";
  memo.SetText(many);
  EXPECT_EQ(memo.FirstVisibleLine(), 0);
  memo.horizontalScrollBar()->setValue(memo.horizontalScrollBar()->maximum());
  ASSERT_GT(memo.horizontalScrollBar()->value(), 0);
  // The last lines on top, though they do not fill the view.
  for (int line : {500, 995, 1000}) {
    // For 995 and 1000 fewer lines follow than the view holds, so the vertical range has to reach
    // past its usual end to put them on top.
    memo.ShowFromLine(line);
    EXPECT_EQ(memo.FirstVisibleLine(), line);
    EXPECT_EQ(memo.horizontalScrollBar()->value(), 0);
  }
  memo.ShowFromLine(5000);  // past the end: the last line
  EXPECT_EQ(memo.FirstVisibleLine(), 1000);
  // A new text starts at its top, with the usual range.
  memo.SetText(many);
  EXPECT_EQ(memo.FirstVisibleLine(), 0);
  // SetText drops the range that ShowFromLine extended.
  EXPECT_LT(memo.verticalScrollBar()->maximum(), 1000);
}

TEST(MemoViewTest, TextCanBeSelectedAndCopiedButNotChanged) {
  MemoView memo;
  memo.resize(423, 322);
  memo.show();
  memo.SetText("Statia: A1: hi:1.55000\r\n-cu: B2: Dir: 12.50000; \r\n");
  // One advance suits every column only while the font is fixed-pitch; h is the height of one row.
  const int w = QFontMetrics(memo.font()).horizontalAdvance(QLatin1Char('0'));
  const int h = QFontMetrics(memo.font()).lineSpacing();
  // Drag from column 8 of the first line to column 8 of the second
  // ("Statia: " and "-cu: B2:" are 8 characters).
  QWidget* vp = memo.viewport();
  // The 3 pixels allow for the space before the first column, and half a row puts each point in
  // the middle of its line.
  const QPointF from(3 + 8 * w, h / 2);
  const QPointF to(3 + 8 * w, h + h / 2);
  QMouseEvent press(QEvent::MouseButtonPress, from, vp->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, to, vp->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(vp, &press);
  QApplication::sendEvent(vp, &move);
  QApplication::sendEvent(vp, &release);
  // The selection crosses the line break and returns it as LF.
  EXPECT_EQ(memo.SelectedText(), "A1: hi:1.55000\n-cu: B2:");

  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(&memo, &copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "A1: hi:1.55000\n-cu: B2:");

  QKeyEvent typing(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(&memo, &typing);
  // The typed "x" is ignored, and the CR LF breaks still read as LF.
  EXPECT_EQ(memo.toPlainText(), "Statia: A1: hi:1.55000\n-cu: B2: Dir: 12.50000; \n");

  memo.SelectAll();
  EXPECT_EQ(memo.SelectedText(), memo.toPlainText());
}

}  // namespace
}  // namespace geo
