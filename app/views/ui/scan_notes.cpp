/*
 * Turns scan trouble into text for the user: one function words a scan that failed outright, and a
 * foldable note covers folders that could not be read. The note keeps the last Unreadable it was
 * given and an open flag; its setters change that state and then call refresh(), which alone
 * writes the labels and decides what is visible.
 */
#include "app/views/ui/scan_notes.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/core/format/format.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/labels.h"

namespace velarin::app {

// A root failure wins over the error text, since it can be translated; with neither, the result is
// an empty string.
QString scanFailureText(VLContext& context, const std::optional<RootFailure>& root, const std::optional<std::string>& error) {
    if (root) {
        // Isolated, so that a path reads left to right inside a right-to-left sentence.
        const QString path = QChar(0x2066) + QString::fromStdString(root->path) + QChar(0x2069);
        if (root->code == "not-found") return context.tr("scan.notFound", {{"path", path}});
        if (root->code == "not-a-folder") return context.tr("scan.notAFolder", {{"path", path}});
        if (root->code == "permission-denied") return context.tr("scan.permissionDenied", {{"path", path}});
        // Catches a code not listed above, so that an unfamiliar one still gives a translated
        // message with the path.
        return context.tr("scan.unreadableRoot", {{"path", path}});
    }
    return error ? QString::fromStdString(*error) : QString();
}

UnreadableNote::UnreadableNote(VLContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    message_ = new ThemedLabel({}, TextRole::fixed, uiFont(10), context.theme(), this);
    message_->setFixedColour(vl::amber);
    show_ = new GhostButton(context.theme(), context.tr("scan.showWhich"), this);
    hide_ = new GhostButton(context.theme(), context.tr("scan.hide"), this);
    row->addWidget(message_);
    for (GhostButton* button : {show_, hide_}) {
        button->setSmall(true);
        // Both buttons share this handler: show_ asks for open, hide_ for closed. The listener
        // runs after setOpen() and so receives the resulting state; calls to setOpen() from code
        // do not reach it.
        button->setAction([this, button] {
            setOpen(button == show_);
            if (listener_) listener_(open_);
        });
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addLayout(row);
    details_ = new ThemedLabel({}, TextRole::dim, uiFont(9.5), context.theme(), this);
    details_->setWordWrap(true);
    // Paths read left to right whatever the language.
    details_->setLayoutDirection(Qt::LeftToRight);
    details_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(details_);
    refresh();
}

void UnreadableNote::setUnreadable(const Unreadable& unreadable) {
    if (unreadable == unreadable_) return;
    unreadable_ = unreadable;
    // Folded once nothing is left to list, so a later scan with unreadable folders starts closed.
    if (unreadable_.count == 0) open_ = false;
    refresh();
}

void UnreadableNote::setOpen(bool open) {
    open_ = open && unreadable_.count > 0;
    refresh();
}

// isHidden() rather than isVisible(): it reflects what refresh() chose, even while the window
// around the note is not shown.
QString UnreadableNote::message() const { return isHidden() ? QString() : message_->text(); }
QString UnreadableNote::details() const { return details_->isHidden() ? QString() : details_->text(); }

void UnreadableNote::refresh() {
    setVisible(unreadable_.count > 0);
    message_->setText(trCount("scan.unreadable", unreadable_.count, context_.loc()));
    show_->setVisible(!open_);
    hide_->setVisible(open_);
    QStringList lines;
    for (const UnreadableFolder& f : unreadable_.paths)
        lines << QChar(0x2066) + QString::fromStdString(f.path) + QChar(0x2069) + " \u2014 " + QString::fromStdString(f.error);
    // The count can exceed the listed paths: a count of 12 with 5 paths gives more = 7 and one
    // closing line for those.
    const std::int64_t more = unreadable_.count - static_cast<std::int64_t>(unreadable_.paths.size());
    if (more > 0) lines << context_.tr("scan.more", {{"count", fmtCount(more, context_.loc())}});
    details_->setText(lines.join(QChar::LineSeparator));  // the label lays out paragraphs as one
    details_->setVisible(open_);
}

}  // namespace velarin::app
