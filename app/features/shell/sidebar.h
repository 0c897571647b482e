#pragma once

#include <QColor>
#include <QWidget>

#include "app/core/format/localization.h"
#include "app/core/stores/store_registry.h"
#include "app/core/theme/theme.h"

namespace velarin::app {

// The colour of the free-space bar: `danger` once the disk is more than 90 % full.
QColor diskBarColour(double usedFraction);

// The sidebar: header with the logo, entries with group labels, the disk footer, settings and about.
class Sidebar : public QWidget {
public:
    static constexpr int kWidth = 236;
    Sidebar(StoreRegistry& stores, Theme& theme, const Localization& loc, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Theme& theme_;
    QWidget* divider_ = nullptr;
};

}  // namespace velarin::app
