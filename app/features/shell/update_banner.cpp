/*
 * Shows a row about an available update, built from the notifier's state. Each change of that
 * state goes through rebuild(), which hides the row or empties and refills it, and compares with
 * shown_ so that an unchanged update keeps its widgets. The row's buttons lead to download(), to a
 * changelog dialog or to closing the row, which also tells the notifier. A mandatory update gets
 * no close button but a dialog, queued once per banner.
 */
#include "app/features/shell/update_banner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/core/format/format.h"
#include "app/core/update/server_api.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/labels.h"

namespace velarin::app {
namespace {

QString availableText(const VLContext& context, const UpdateInfo& info) {
    return context.tr("update.available", {{"version", localizeDigits(info.version, context.loc())}});
}

}  // namespace

// The result is empty when the chosen text is, for instance in a right-to-left language without a
// main changelog, even if an English one exists; both callers test for that.
QString changelogToShow(const UpdateInfo& info, const Localization& loc) {
    return loc.isRtl() || info.changelogEn.isEmpty() ? info.changelog : info.changelogEn;
}

UpdateBanner::UpdateBanner(VLContext& context, UpdateNotifier& updates, QWidget* parent)
    : QWidget(parent), context_(context), updates_(updates) {
    // rebuild() casts layout() to QHBoxLayout without a check, so the layout must exist before the
    // first call.
    new QHBoxLayout(this);
    QObject::connect(&updates_, &Store::changed, this, [this] { rebuild(); });
    QObject::connect(&context.theme(), &Theme::changed, this, [this] { update(); });
    // The notifier may already hold an update, and then no change signal would come to show it.
    rebuild();
}

void UpdateBanner::rebuild() {
    const auto& state = updates_.state();
    // Two layers of optional become one: no value and a value without an update both mean nothing
    // to show.
    const std::optional<UpdateInfo> info = state.value ? *state.value : std::nullopt;
    const bool show = info && info->available && !closed_;
    if (show && shown_ == info) return;
    shown_ = show ? info : std::nullopt;

    auto* row = static_cast<QHBoxLayout*>(layout());
    // Later: the close button that asked for this rebuild is still running its action.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    setVisible(show);
    if (!show) {
        setFixedHeight(0);
        return;
    }
    // setFixedHeight(0) pinned both limits to zero; without lifting them a banner hidden before
    // would stay flat.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    row->setContentsMargins(14, 8, 10, 8);
    row->setSpacing(10);
    Theme& theme = context_.theme();
    row->addWidget(new IconView(Icon::update, 22, vl::sky, this));
    QString text = availableText(context_, *info);
    if (!info->size.isEmpty()) text += factSeparator(context_.loc()) + context_.tr("update.size", {{"size", localizeDigits(info->size, context_.loc())}});
    auto* label = new ThemedLabel(text, TextRole::text, uiFont(10, QFont::Medium), theme, this);
    label->setWordWrap(true);
    row->addWidget(label, 1);

    const QString changelog = changelogToShow(*info, context_.loc());
    if (!changelog.isEmpty()) {
        auto* notes = new IconGhostButton(theme, Icon::notes, 32, this);
        notes->setToolTip(context_.tr("update.changelog"));
        notes->setAction([this, changelog] { showChangelog(changelog); });
        row->addWidget(notes);
    }
    auto* get = new GradientButton(theme, context_.tr("update.download"), vl::brandGradient({}), this);
    get->setIcon(Icon::download);
    if (!info->url.isEmpty()) get->setAction([this, url = info->url] { download(url); });
    row->addWidget(get);
    if (!info->mandatory) {
        auto* close = new IconGhostButton(theme, Icon::close, 32, this);
        close->setAccessibleName(context_.tr("common.close"));
        // closed_ must be set before rebuild(), which then takes the hiding path. The button
        // outlives that call because its deletion is deferred, so the captured version is still
        // there for dismiss().
        close->setAction([this, version = info->version] {
            closed_ = true;
            rebuild();
            updates_.dismiss(version);
        });
        row->addWidget(close);
    } else if (!mandatoryShown_) {
        // Set when the dialog is queued, so further rebuilds queue no second one. The timer takes
        // a copy of the info, since shown_ may change before it fires, and is dropped if the
        // banner is destroyed first.
        mandatoryShown_ = true;
        // Right after the banner's first frame, so the frame is drawn under the dialog.
        QTimer::singleShot(0, this, [this, shownInfo = *info] { showMandatory(shownInfo); });
    }
}

void UpdateBanner::download(const QString& url) {
    // Only web addresses from the server are ever opened.
    if (isWebUrl(url)) context_.openUrl(QUrl(url));
}

void UpdateBanner::showChangelog(const QString& changelog) {
    if (!context_.overlayHost()) return;
    auto* dialog = new Dialog(context_, /*dismissible=*/true);
    dialog->setTitle(context_.tr("update.changelog"));
    dialog->setText(changelog);
    auto* close = new GhostButton(context_.theme(), context_.tr("common.close"));
    close->setAction([dialog] { dialog->finish(false); });
    dialog->addAction(close);
    dialog->open();
}

void UpdateBanner::showMandatory(const UpdateInfo& info) {
    if (!context_.overlayHost()) return;
    auto* dialog = new Dialog(context_, /*dismissible=*/false);
    dialog->setTitle(availableText(context_, info), Icon::update, vl::sky);
    QString body = context_.tr("update.mandatory");
    const QString changelog = changelogToShow(info, context_.loc());
    if (!changelog.isEmpty()) body += "\n\n" + changelog;
    dialog->setText(body);
    auto* get = new GradientButton(context_.theme(), context_.tr("update.download"), vl::brandGradient({}));
    get->setIcon(Icon::download);
    if (!info.url.isEmpty()) get->setAction([this, url = info.url] { download(url); });  // the dialog stays
    dialog->addAction(get);
    dialog->open();
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = vl::sky;
    fill.setAlphaF(0.12);
    QColor edge = vl::sky;
    edge.setAlphaF(0.40);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // Half a pixel of inset keeps the 1 wide outline inside the widget: at a width of 300 the
    // edges run at 0.5 and 299.5, and the line covers 0 to 1 and 299 to 300.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

void UpdateBanner::showEvent(QShowEvent*) { update(); }

}  // namespace velarin::app
