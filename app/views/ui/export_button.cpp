/*
 * Turns a press into a saved file. exportNow gets a target from the chooser or the file dialog,
 * has the producer make the text for that format, writes it, and reports success or failure in a
 * toast. The chooser sits in one static slot shared by all the buttons, so setting it changes
 * where each of them asks next.
 */
#include "app/views/ui/export_button.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

#include "app/views/ui/dialogs.h"

namespace velarin::app {
namespace {

// Created on first use and empty until set, which is what makes exportNow fall back to
// askWithDialog.
ExportChooser& chooserSlot() {
    static ExportChooser chooser;
    return chooser;
}

std::optional<ExportTarget> askWithDialog(QWidget* parent, const QString& suggested) {
    const QString csv = QStringLiteral("CSV (*.csv)");
    const QString json = QStringLiteral("JSON (*.json)");
    // Goes in as the preselected filter and comes back as the one the user picked.
    QString filter = csv;
    const QString path = QFileDialog::getSaveFileName(parent, QString(), QDir::home().filePath(suggested + ".csv"),
                                                      csv + ";;" + json, &filter);
    if (path.isEmpty()) return std::nullopt;
    return ExportTarget{path, exportFormatOf(path, filter == json ? exports::Format::json : exports::Format::csv)};
}

}  // namespace

void setExportChooser(ExportChooser chooser) { chooserSlot() = std::move(chooser); }

// With the CSV filter chosen, "data.JSON" is still written as JSON, while "data.txt" has no known
// extension and follows the filter.
exports::Format exportFormatOf(const QString& path, exports::Format chosenFilter) {
    if (path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) return exports::Format::json;
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) return exports::Format::csv;
    return chosenFilter;
}

std::optional<QString> writeExport(const QString& path, const std::string& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        // Copied before cancelWriting, so that cancelling cannot replace the reason for the failed
        // write.
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

ExportButton::ExportButton(VLContext& context, QString suggestedName, Producer produce, QWidget* parent)
    : GhostButton(context.theme(), context.tr("common.export"), parent), context_(context),
      suggested_(std::move(suggestedName)), produce_(std::move(produce)) {
    setSmall(true);
    setIcon(Icon::download);
    setAccessibleName(context.tr("common.export"));
    setAccessibleDescription(context.tr("common.exportHint"));
    setAction([this] { exportNow(); });
}

void ExportButton::exportNow() {
    const ExportChooser& chooser = chooserSlot();
    const std::optional<ExportTarget> target = chooser ? chooser(window(), suggested_) : askWithDialog(window(), suggested_);
    // Comes before produce_, so a cancelled export builds no text; a chooser's empty path counts
    // as cancelled too.
    if (!target || target->path.isEmpty()) return;
    const std::string text = produce_(target->format);
    if (const std::optional<QString> failure = writeExport(target->path, text)) {
        showToast(context_, context_.tr("common.exportFailed", {{"path", target->path}, {"reason", *failure}}), true);
        return;
    }
    showToast(context_, context_.tr("common.exported", {{"path", target->path}}));
}

}  // namespace velarin::app
