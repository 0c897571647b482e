#pragma once

#include <QLineEdit>

#include "app/core/theme/theme.h"

namespace velarin::app {

// A one-line search: a magnifier at the start, the hint while empty, a clear button once typed in.
// Escape empties it. A screen reader hears an editable text named by the hint.
class SearchField : public QLineEdit {
public:
    SearchField(Theme& theme, const QString& hint, const QString& clearLabel, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    Theme& theme_;
};

}  // namespace velarin::app
