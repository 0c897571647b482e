#include "program/host_operations.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace velarin {
namespace {

QUrl fileUrl(const std::string& path) {
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
}

// Without a window system (the command line, a headless run) there is no desktop to ask.
bool hasDesktop() {
    const QString platform = QGuiApplication::platformName();
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && platform != "offscreen" &&
           platform != "minimal";
}

}  // namespace

bool HostOperations::revealPath(const std::string& path) {
    if (!hasDesktop()) return true;
    const QUrl url = fileUrl(path);
    // The file manager's own interface selects the item; where no file manager offers it, open the folder.
    QDBusMessage show = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    show << QStringList{url.toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(show, 2000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, url] {
        if (watcher->isError()) QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath()));
        watcher->deleteLater();
    });
    return true;
}

bool HostOperations::openPath(const std::string& path) {
    if (hasDesktop()) QDesktopServices::openUrl(fileUrl(path));
    return true;
}

bool HostOperations::pickFolder(std::function<void(std::optional<std::string>)> done) {
    if (!hasDesktop()) {
        done(std::nullopt);
        return true;
    }
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty()) done(QFile::encodeName(chosen.front()).toStdString());
        else done(std::nullopt);
    });
    dialog->open();  // returns at once; the answer comes from the dialog's end
    return true;
}

}  // namespace velarin
