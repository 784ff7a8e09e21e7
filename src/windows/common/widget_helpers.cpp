#include "windows/common/widget_helpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {
// Room for this many average characters is the most a drop-down list takes in its window.
constexpr int kListCharacters = 20;

// A drop-down list is as wide as its longest entry, up to kListCharacters: a longer entry is
// elided in the closed box and shown whole in the open list, so one long entry (a code page's
// full name, a device's description) cannot push the window's buttons off a small screen.
class BoundedList : public QObject {
 public:
  explicit BoundedList(QComboBox *box) : QObject(box), box_(box) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->installEventFilter(this);
    QAbstractItemModel *model = box->model();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
      connect(model, signal, this, [this] { fitToEntries(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { fitToEntries(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { fitToEntries(); });
    bound();
    fitToEntries();
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched != box_) return false;
    switch (event->type()) {
      case QEvent::Polish:
      case QEvent::FontChange:
      case QEvent::StyleChange:
        bound();
        fitToEntries();
        break;
      case QEvent::Show:
      case QEvent::MouseButtonPress:
      case QEvent::KeyPress:  // the open list takes the view's font as it is now
        fitToEntries();
        break;
      case QEvent::Paint:
        if (!box_->isEditable()) {
          paintElided();
          return true;
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QStyleOptionComboBox option() const {
    QStyleOptionComboBox opt;
    opt.initFrom(box_);
    opt.editable = box_->isEditable();
    opt.frame = box_->hasFrame();
    opt.subControls = QStyle::SC_All;
    opt.iconSize = box_->iconSize();
    if (box_->view()->isVisible()) opt.state |= QStyle::State_On;
    return opt;
  }

  void bound() {
    const QFontMetrics fm = box_->fontMetrics();
    const QStyleOptionComboBox opt = option();
    const QSize text(fm.horizontalAdvance(QString(kListCharacters, QLatin1Char('x'))), fm.height());
    box_->setMaximumWidth(box_->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, text, box_).width());
  }

  // The width a box needs to show its widest entry whole, in `fm`.
  int widthForEntries(const QFontMetrics &fm) const {
    int widest = 0;
    for (int i = 0; i < box_->count(); ++i) {
      const int icon = box_->itemIcon(i).isNull() ? 0 : box_->iconSize().width() + 4;
      widest = qMax(widest, fm.horizontalAdvance(box_->itemText(i)) + icon);
    }
    const QStyleOptionComboBox opt = option();
    return box_->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(widest, fm.height()), box_).width();
  }

  // The closed box keeps the room for its widest entry up to its bound (the box's own least size
  // does not follow entries added after it was first measured); the open list is at least as
  // wide as its widest entry, whatever the closed box's width.
  void fitToEntries() {
    box_->setMinimumWidth(qMin(widthForEntries(box_->fontMetrics()), box_->maximumWidth()));
    int open = widthForEntries(box_->view()->fontMetrics());
    if (box_->count() > box_->maxVisibleItems()) open += box_->view()->verticalScrollBar()->sizeHint().width();
    box_->view()->setMinimumWidth(open);
  }

  // As the style draws the box, with the entry elided to the room it has.
  void paintElided() {
    QStylePainter painter(box_);
    painter.setPen(box_->palette().color(QPalette::Text));
    QStyleOptionComboBox opt = option();
    const int index = box_->currentIndex();
    if (index >= 0) {
      opt.currentText = box_->currentText();
      opt.currentIcon = box_->itemIcon(index);
    } else {
      opt.currentText = box_->placeholderText();
    }
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    QRect field = box_->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box_);
    if (!opt.currentIcon.isNull()) field.setLeft(field.left() + opt.iconSize.width() + 4);
    opt.currentText = box_->fontMetrics().elidedText(opt.currentText, Qt::ElideRight, field.width() - 2);
    if (index < 0) opt.palette.setBrush(QPalette::ButtonText, opt.palette.placeholderText());
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
  }

  QComboBox *box_;
};

// A window the layout sizes keeps that size. The window system may still report a size it had
// before the layout set it (a window that runs an exchange while it is being shown handles such
// late reports in the exchange's wait); the window then takes its laid-out size back.
class KeepLaidOutSize : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *window = qobject_cast<QWidget *>(watched);
    // A window that grows once its texts are in place stays whole on its screen.
    if (window && (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
      QPointer<QWidget> target(window);
      QMetaObject::invokeMethod(this, [target] {
        if (target) KeepOnScreen(target);
      }, Qt::QueuedConnection);
    }
    if (window && event->type() == QEvent::Resize) {
      const QSize wanted = window->size().expandedTo(window->minimumSize()).boundedTo(window->maximumSize());
      if (wanted != window->size()) {
        QPointer<QWidget> target(window);
        QMetaObject::invokeMethod(this, [target] {
          if (target) target->resize(target->size().expandedTo(target->minimumSize()).boundedTo(target->maximumSize()));
        }, Qt::QueuedConnection);
      }
    }
    return false;
  }
};

// The designed size shares the content's cell, so the cell is as large as the larger of the two.
QSpacerItem *designedSpacer(QWidget *window) {
  auto *frame = qobject_cast<QGridLayout *>(window->layout());
  if (!frame || frame->count() < 2) return nullptr;
  return frame->itemAt(1)->spacerItem();
}
}  // namespace

void SetWindowLayout(QWidget *window, QLayout *content, QSize designed) {
  auto *frame = new QGridLayout(window);
  frame->addLayout(content, 0, 0);
  frame->addItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 0);
  frame->setSizeConstraint(QLayout::SetFixedSize);
  window->installEventFilter(new KeepLaidOutSize(window));
  for (QComboBox *list : window->findChildren<QComboBox *>()) new BoundedList(list);
  SetDesignedSize(window, designed);
}

void SetDesignedSize(QWidget *window, QSize designed) {
  QSpacerItem *spacer = designedSpacer(window);
  if (!spacer) return;
  const QMargins m = window->layout()->contentsMargins();
  spacer->changeSize(qMax(0, designed.width() - m.left() - m.right()), qMax(0, designed.height() - m.top() - m.bottom()),
                     QSizePolicy::Fixed, QSizePolicy::Fixed);
  window->layout()->invalidate();
}

void SettleLayout(QWidget *window) {
  // A nested layout passes its new size up one level per round.
  for (int round = 0; round < 8; ++round) {
    const QSize before = window->size();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (window->layout()) window->layout()->activate();
    if (window->size() == before && round > 0) break;
  }
}

void KeepOnScreen(QWidget *window) {
  if (!window || !window->isWindow() || !window->isVisible() || !window->screen()) return;
  const QRect area = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  QPoint to = frame.topLeft();
  if (frame.right() > area.right()) to.rx() -= frame.right() - area.right();
  if (frame.bottom() > area.bottom()) to.ry() -= frame.bottom() - area.bottom();
  // A window larger than the screen keeps its title bar and its left side in view.
  to.setX(qMax(to.x(), area.left()));
  to.setY(qMax(to.y(), area.top()));
  if (to != frame.topLeft()) window->move(to);
}
