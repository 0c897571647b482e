#include "app/app.h"

#include <QApplication>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QPalette>
#include <QProxyStyle>
#include <QShortcut>
#include <QToolTip>
#include <QTimer>
#include <QVBoxLayout>

#include "app/core/theme/desktop_scheme.h"
#include "app/features/settings/settings_page.h"
#include "app/features/shell/app_shell.h"

namespace velarin::app {
namespace {

// The toolkit's own parts (tooltips, menus, scroll areas, text fields) in the palette's colours.
void applyToolkitTheme(const VLColors& vl) {
    QPalette palette;
    palette.setColor(QPalette::Window, vl.bg);
    palette.setColor(QPalette::WindowText, vl.text);
    palette.setColor(QPalette::Base, vl.surface);
    palette.setColor(QPalette::AlternateBase, vl.bgAlt);
    palette.setColor(QPalette::Text, vl.text);
    palette.setColor(QPalette::Button, vl.surface);
    palette.setColor(QPalette::ButtonText, vl.text);
    palette.setColor(QPalette::PlaceholderText, vl.textFaint);
    palette.setColor(QPalette::Highlight, vl::accent);
    palette.setColor(QPalette::HighlightedText, vl::ink);
    palette.setColor(QPalette::ToolTipBase, vl.surface);
    palette.setColor(QPalette::ToolTipText, vl.text);
    palette.setColor(QPalette::Mid, vl.border);
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
}

// Tooltips come up after 400 ms.
class VelarinStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return 400;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

VelarinApp::VelarinApp(const PluginRegistry& plugins, QWidget* parent)
    : QWidget(parent),
      preferences_(*plugins.preferences),
      stores_(preferences_, this),
      theme_(stores_.settings(), this),
      context_(stores_, theme_, Localization::load(startLanguage(preferences_)), plugins) {
    setObjectName("velarinRoot");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    context_.setOverlayHost(this);
    // Deferred: the request comes from a view inside the frame that is about to be replaced.
    context_.setLanguageHandler([this](const QString& language) {
        QTimer::singleShot(0, this, [this, language] { setLanguage(language); });
    });
    if (!qobject_cast<QProxyStyle*>(QApplication::style())) QApplication::setStyle(new VelarinStyle);
    // Once a transition has settled: re-polishing every widget on each of its frames would stutter.
    applyToolkitTheme(theme_.vl());
    QObject::connect(&theme_, &Theme::changed, this, [this] {
        if (theme_.vl() == (theme_.isDark() ? VLColors::dark() : VLColors::light())) applyToolkitTheme(theme_.vl());
    });
    // "System" follows the desktop's light or dark preference while the app runs.
    auto* desktop = new DesktopScheme(this);
    theme_.setDesktopPreference(desktop->prefersDark());
    QObject::connect(desktop, &DesktopScheme::changed, this, [this, desktop] { theme_.setDesktopPreference(desktop->prefersDark()); });
    // Ctrl+Q (Command+Q on macOS) closes the window from anywhere in it, which ends the program.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setContext(Qt::WindowShortcut);
    QObject::connect(quit, &QShortcut::activated, this, [this] { window()->close(); });
    useQtTexts(context_.loc().language());
    buildShell();
}

VelarinApp::~VelarinApp() {
    // The frame, dialogs and toasts hold the context and the stores; they go before them.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void VelarinApp::setLanguage(const QString& language) {
    if (!Localization::kLanguages.contains(language)) return;
    preferences_.setValue(QStringLiteral("locale"), language);
    if (language == context_.loc().language()) return;
    // The frame goes with the focus in it: a keyboard user who chose the language is put back on the
    // choice in the new frame instead of on nothing.
    const bool keyboardInFrame = shell_ != nullptr && shell_->isAncestorOf(QApplication::focusWidget());
    context_.setLocalization(Localization::load(language));
    useQtTexts(language);
    delete shell_;
    shell_ = nullptr;
    buildShell();
    if (keyboardInFrame)
        if (auto* choice = shell_->findChild<QWidget*>(SettingsPage::languageChoiceName(language)))
            choice->setFocus(Qt::TabFocusReason);
}

bool VelarinApp::loadQtTexts(QTranslator& translator, const QString& language) {
    if (language == QLatin1String("en")) return true;
    // Debian's qt6-translations-l10n; the macOS bundle carries the same file in its translations folder.
    return translator.load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

void VelarinApp::useQtTexts(const QString& language) {
    QCoreApplication::removeTranslator(&qtTexts_);
    if (language != QLatin1String("en") && loadQtTexts(qtTexts_, language)) QCoreApplication::installTranslator(&qtTexts_);
}

void VelarinApp::buildShell() {
    QApplication::setLayoutDirection(context_.direction());
    setLayoutDirection(context_.direction());
    shell_ = new AppShell(context_, this);
    layout()->addWidget(shell_);
    shell_->show();
}

}  // namespace velarin::app
