#pragma once

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QString>

#include "app/core/platform/services.h"

namespace velarin::app {

// One language's texts, addressed by dotted keys, with `{name}` placeholders.
class Localization {
public:
    static inline const QStringList kLanguages = {"en", "fa"};

    Localization() = default;
    Localization(QString language, QHash<QString, QString> texts);
    // The texts of a translation file: nested objects become dotted keys ("common": {"scan": …} is
    // "common.scan").
    static Localization fromJson(const QString& language, const QByteArray& json);
    // The texts of `language` from the app's own translation files.
    static Localization load(const QString& language);

    const QString& language() const { return language_; }
    bool isRtl() const { return language_ == QLatin1String("fa"); }

    // The text of `key` with each `{name}` replaced by its value; the key itself when there is no text.
    QString translate(const QString& key, const QHash<QString, QString>& values = {}) const;

private:
    QString language_ = QStringLiteral("en");
    QHash<QString, QString> texts_;
};

// `text` between the first-strong isolate marks (U+2068 … U+2069): in a sentence of the other direction it
// keeps its own order.
QString isolated(const QString& text);

// The language to start in: the saved "locale", else the system's language when it is one of ours,
// else English.
QString startLanguage(const Preferences& preferences, const QLocale& system = QLocale::system());

}  // namespace velarin::app
