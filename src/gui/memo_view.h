#pragma once
#include <QAbstractScrollArea>
#include <QString>
#include <string>
#include <vector>

namespace geo {

// The report on the main window: read-only, selectable, one line per line
// of the text, no wrapping, in a fixed-pitch font so that the report's
// columns line up. Only the lines in sight are laid out, so a report of
// tens of megabytes is shown at once.
class MemoView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit MemoView(QWidget* parent = nullptr);

  // The whole text in one go; CR LF, CR and LF end lines. A text that ends
  // with a line end has an empty last line.
  void SetText(std::string text);
  const std::string& Text() const { return text_; }
  // The lines joined by line feeds.
  QString toPlainText() const;
  int LineCount() const { return static_cast<int>(starts_.size()); }
  QString Line(int i) const;
  // Scrolls so that the line is the first in sight, also one near the end
  // (the view may then scroll past the last line).
  void ShowFromLine(int line);
  int FirstVisibleLine() const;

  QString SelectedText() const;
  void SelectAll();
  void Copy() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Pos {
    int line = 0;
    int col = 0;
    friend bool operator==(const Pos&, const Pos&) = default;
    friend bool operator<(const Pos& a, const Pos& b) { return a.line != b.line ? a.line < b.line : a.col < b.col; }
  };

  Pos PosAt(const QPoint& viewportPoint) const;
  void UpdateScrollBars();
  int LineHeight() const;
  int CharWidth() const;

  std::string text_;
  std::vector<size_t> starts_;  // first byte of each line
  std::vector<size_t> ends_;    // the byte after each line, its line end not counted
  size_t longest_ = 0;          // bytes of the longest line
  int shownFrom_ = 0;           // the line ShowFromLine put on top
  Pos anchor_;
  Pos cursor_;
  bool selecting_ = false;
};

}  // namespace geo
