#include "windows/common/widget_helpers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLayout>
#include <QPointer>
#include <QSpacerItem>

namespace {
// A window the layout sizes keeps that size. The window system may still report a size it had
// before the layout set it (a window that runs an exchange while it is being shown handles such
// late reports in the exchange's wait); the window then takes its laid-out size back.
class KeepLaidOutSize : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *window = qobject_cast<QWidget *>(watched);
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
  for (QComboBox *list : window->findChildren<QComboBox *>()) list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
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
