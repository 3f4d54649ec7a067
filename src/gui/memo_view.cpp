/*
 * Shows large reports read-only: SetText keeps the whole text in one string and indexes every line
 * by its start and end offsets, and painting draws only the lines in sight from that index.
 * Positions are line and column pairs, and the selection lies between anchor_ and cursor_ in
 * either order; mouse, keys and the context menu move them or copy what lies between. The vertical
 * scroll bar counts lines and the horizontal one pixels, and UpdateScrollBars must run after any
 * change of text, size or font so that their ranges match.
 */
#include "gui/memo_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

namespace geo {

namespace {

// Blank pixels left of the text, also counted on both sides of the widest line.
constexpr int kMargin = 3;

}  // namespace

MemoView::MemoView(QWidget* parent) : QAbstractScrollArea(parent) {
  // Fixed pitch, so that the report's columns line up.
  QFont fixed(QStringLiteral("Courier New"));
  fixed.setStyleHint(QFont::Monospace);
  fixed.setFixedPitch(true);
  fixed.setPixelSize(12);
  setFont(fixed);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // Starting with one empty line keeps LineCount at least 1, so the clamps on line numbers always
  // have a valid range.
  SetText(std::string());
}

void MemoView::SetText(std::string text) {
  text_ = std::move(text);
  starts_.clear();
  ends_.clear();
  longest_ = 0;
  const char* data = text_.data();
  const size_t n = text_.size();
  size_t start = 0;
  // Each pass records one line; CR, LF and CR LF all end a line and never belong to it. "a\r\nb"
  // gives lines "a" and "b", text ending in a terminator gets an empty last line, and empty text
  // gives one empty line.
  while (true) {
    // The next CR or LF: memchr runs through megabytes in milliseconds.
    const void* lf = std::memchr(data + start, '\n', n - start);
    size_t end = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - data) : n;
    // CR is searched only up to the LF, so the line ends at whichever comes first.
    const void* cr = std::memchr(data + start, '\r', end - start);
    if (cr != nullptr) end = static_cast<size_t>(static_cast<const char*>(cr) - data);
    starts_.push_back(start);
    ends_.push_back(end);
    // Counted in bytes; this sets the horizontal scroll range.
    longest_ = std::max(longest_, end - start);
    if (end == n) break;
    start = end + 1;
    // Skips the LF of a CR LF pair: in "a\r\nb" the end is at 1, start becomes 2, sees the LF and
    // moves to 3, so no empty line appears between them.
    if (data[end] == '\r' && start < n && data[start] == '\n') ++start;
  }
  // A new text drops the selection and scrolls back to the top.
  anchor_ = cursor_ = Pos();
  selecting_ = false;
  shownFrom_ = 0;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
}

QString MemoView::Line(int i) const {
  // Decoded from local 8-bit on every call; columns count units of the decoded line.
  return QString::fromLocal8Bit(text_.data() + starts_[i], static_cast<qsizetype>(ends_[i] - starts_[i]));
}

void MemoView::ShowFromLine(int line) {
  // Clamped to the lines that exist; UpdateScrollBars counts shownFrom_ in the range, so even a
  // line near the end can come to the top.
  shownFrom_ = std::clamp(line, 0, LineCount() - 1);
  UpdateScrollBars();
  verticalScrollBar()->setValue(shownFrom_);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
}

int MemoView::FirstVisibleLine() const { return verticalScrollBar()->value(); }

// Lines are joined with LF, so CR and CR LF endings come back as LF and nothing follows the last
// line.
QString MemoView::toPlainText() const {
  std::string out;
  out.reserve(text_.size());
  for (size_t i = 0; i < starts_.size(); ++i) {
    if (i > 0) out += '\n';
    out.append(text_, starts_[i], ends_[i] - starts_[i]);
  }
  return QString::fromLocal8Bit(out.data(), static_cast<qsizetype>(out.size()));
}

QString MemoView::SelectedText() const {
  Pos a = std::min(anchor_, cursor_);
  Pos b = std::max(anchor_, cursor_);
  // Empty when anchor and cursor coincide. Across lines: the first from its column, the middle
  // ones whole, the last up to its column, joined with LF.
  if (a == b) return QString();
  if (a.line == b.line) return Line(a.line).mid(a.col, b.col - a.col);
  QString s = Line(a.line).mid(a.col);
  for (int i = a.line + 1; i < b.line; ++i) s += QLatin1Char('\n') + Line(i);
  s += QLatin1Char('\n') + Line(b.line).left(b.col);
  return s;
}

void MemoView::SelectAll() {
  anchor_ = Pos();
  // The selection ends after the last character of the last line.
  cursor_ = Pos{LineCount() - 1, static_cast<int>(Line(LineCount() - 1).size())};
  viewport()->update();
}

void MemoView::Copy() const {
  const QString s = SelectedText();
  // An empty selection leaves the clipboard as it was.
  if (!s.isEmpty()) QGuiApplication::clipboard()->setText(s);
}

// At least 1, so the divisions by line height and character width can never divide by zero.
int MemoView::LineHeight() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }
int MemoView::CharWidth() const { return std::max(1, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'))); }

void MemoView::UpdateScrollBars() {
  const int lineHeight = LineHeight();
  // Lines wholly in sight, at least 1. With 100 lines and 20 in sight the range is 0 to 80, so the
  // last page fills the view.
  const int inSight = std::max(1, viewport()->height() / lineHeight);
  verticalScrollBar()->setRange(0, std::max({0, LineCount() - inSight, shownFrom_}));
  verticalScrollBar()->setPageStep(inSight);
  verticalScrollBar()->setSingleStep(1);
  // Worked in 64 bits and capped at 2^30 so a long line cannot overflow. A 200-character line at 7
  // pixels per character is 1406 pixels; a 1000-pixel view gives a range of 406.
  const qint64 width = static_cast<qint64>(longest_) * CharWidth() + 2 * kMargin;
  horizontalScrollBar()->setRange(0, static_cast<int>(std::clamp<qint64>(width - viewport()->width(), 0, 1 << 30)));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(CharWidth());
}

void MemoView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void MemoView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateScrollBars();
}

void MemoView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setFont(font());
  const QFontMetrics metrics(font());
  const int lineHeight = LineHeight();
  const int charWidth = CharWidth();
  const int x0 = kMargin - horizontalScrollBar()->value();
  const int first = verticalScrollBar()->value();
  // One extra line so that a partly shown line at the bottom is drawn too, capped at the last
  // line.
  const int last = std::min(LineCount() - 1, first + viewport()->height() / lineHeight + 1);
  const Pos a = std::min(anchor_, cursor_);
  const Pos b = std::max(anchor_, cursor_);
  const QPalette& pal = palette();
  for (int i = first; i <= last; ++i) {
    const int y = (i - first) * lineHeight;
    const QString line = Line(i);
    // The highlight goes down first; on lines that continue the selection the line end shows as
    // one more highlighted cell.
    if (a != b && i >= a.line && i <= b.line) {
      const int from = i == a.line ? a.col : 0;
      const int to = i == b.line ? b.col : static_cast<int>(line.size()) + 1;  // the line end is selected too
      p.fillRect(x0 + from * charWidth, y, (to - from) * charWidth, lineHeight, pal.highlight());
    }
    p.setPen(pal.color(QPalette::Text));
    p.drawText(x0, y + metrics.ascent(), line);
    // The selected part is drawn again over the plain text in the highlighted colour; columns turn
    // into pixels by the fixed character width, which holds only for a fixed-pitch font.
    if (a != b && i >= a.line && i <= b.line) {
      const int from = i == a.line ? a.col : 0;
      const int to = i == b.line ? b.col : static_cast<int>(line.size());
      if (to > from) {
        p.setPen(pal.color(QPalette::HighlightedText));
        p.drawText(x0 + from * charWidth, y + metrics.ascent(), line.mid(from, to - from));
      }
    }
  }
}

MemoView::Pos MemoView::PosAt(const QPoint& pt) const {
  Pos pos;
  // A point above the view maps to the line before the first in sight, then the clamp keeps it in
  // range.
  const int line = verticalScrollBar()->value() + (pt.y() < 0 ? -1 : pt.y() / LineHeight());
  pos.line = std::clamp(line, 0, LineCount() - 1);
  const double col =
      static_cast<double>(pt.x() + horizontalScrollBar()->value() - kMargin) / static_cast<double>(CharWidth());
  // Rounds to the nearest character boundary: with 7-pixel characters and no scroll, x = 14 gives
  // (14 - 3) / 7 = 1.57 and so column 2; points past the line end give its end.
  pos.col = std::clamp(static_cast<int>(col + 0.5), 0, static_cast<int>(Line(pos.line).size()));
  return pos;
}

void MemoView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  cursor_ = PosAt(event->position().toPoint());
  // With Shift the anchor stays, so the selection grows from it.
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
  selecting_ = true;
  viewport()->update();
}

void MemoView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return;
  const QPoint pt = event->position().toPoint();
  // Dragging beyond the edges scrolls.
  if (pt.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (pt.y() > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  if (pt.x() < 0) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (pt.x() > viewport()->width()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // Taken after scrolling, so the cursor follows the view that moved.
  cursor_ = PosAt(pt);
  viewport()->update();
}

void MemoView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) selecting_ = false;
}

void MemoView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The whole line.
  const Pos at = PosAt(event->position().toPoint());
  anchor_ = Pos{at.line, 0};
  cursor_ = Pos{at.line, static_cast<int>(Line(at.line).size())};
  viewport()->update();
}

void MemoView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) return Copy();
  if (event->matches(QKeySequence::SelectAll)) return SelectAll();
  // Keys only scroll; the cursor and the selection stay where they were.
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  switch (event->key()) {
    case Qt::Key_Up:
      v->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    case Qt::Key_Down:
      v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    case Qt::Key_PageUp:
      v->triggerAction(QAbstractSlider::SliderPageStepSub);
      break;
    case Qt::Key_PageDown:
      v->triggerAction(QAbstractSlider::SliderPageStepAdd);
      break;
    case Qt::Key_Left:
      h->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    case Qt::Key_Right:
      h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    case Qt::Key_Home:
      // Home always returns to the left edge and with Ctrl also to the top; End acts only with
      // Ctrl.
      if (event->modifiers() & Qt::ControlModifier) v->setValue(0);
      h->setValue(0);
      break;
    case Qt::Key_End:
      if (event->modifiers() & Qt::ControlModifier) v->setValue(v->maximum());
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
}

void MemoView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("Copiaza"));
  // Greyed out without a selection; exec waits for the choice before anything is done.
  copy->setEnabled(anchor_ != cursor_);
  QAction* all = menu.addAction(QStringLiteral("Selecteaza tot"));
  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == copy) Copy();
  if (chosen == all) SelectAll();
}

}  // namespace geo
