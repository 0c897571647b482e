#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "app/core/export/exports.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

// Where an export goes and in which format, as the user chose them.
struct ExportTarget {
    QString path;
    exports::Format format = exports::Format::csv;
};

// Asks where to save: the file dialog, or what a test or the screenshot tool puts in its place. Nothing
// when the user cancelled. `suggested` is a file name without its extension.
using ExportChooser = std::function<std::optional<ExportTarget>(QWidget* parent, const QString& suggested)>;
// Replaces the file dialog for every export button; an empty chooser brings the dialog back.
void setExportChooser(ExportChooser chooser);

// The format a chosen file is written in: the file's own extension (".json" or ".csv", any case) wins
// over the filter chosen in the dialog.
exports::Format exportFormatOf(const QString& path, exports::Format chosenFilter);

// Writes `text` to `path` whole or not at all (a temporary file renamed over it). The system's reason
// when it could not.
std::optional<QString> writeExport(const QString& path, const std::string& text);

// "Export…": asks for a file (CSV or JSON), writes what `produce` gives for that format, and says where
// it went, or why it could not, in a toast.
class ExportButton : public GhostButton {
    Q_OBJECT

public:
    using Producer = std::function<std::string(exports::Format)>;
    ExportButton(VLContext& context, QString suggestedName, Producer produce, QWidget* parent = nullptr);
    // Runs the export as a press does.
    void exportNow();

private:
    VLContext& context_;
    QString suggested_;
    Producer produce_;
};

}  // namespace velarin::app
