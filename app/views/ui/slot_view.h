#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace velarin::app {

// A place in a layout that holds one view at a time, or none (then it takes no room). Screens swap
// their body, banner or bar here when the state calls for another one.
class SlotView : public QWidget {
public:
    explicit SlotView(QWidget* parent = nullptr) : QWidget(parent), layout_(new QVBoxLayout(this)) {
        layout_->setContentsMargins(0, 0, 0, 0);
        hide();
    }
    // Shows `view` (owned from now on) in place of the one before; none empties the slot. The old view
    // leaves at once and is deleted on the next turn: it may be the one whose click asked for the change.
    void set(QWidget* view) {
        if (view == view_) return;
        if (view_) {
            view_->hide();
            view_->setParent(nullptr);
            view_->deleteLater();
        }
        view_ = view;
        if (view_) layout_->addWidget(view_);
        setVisible(view_ != nullptr);
    }
    QWidget* view() const { return view_; }

private:
    QVBoxLayout* layout_;
    QWidget* view_ = nullptr;
};

}  // namespace velarin::app
