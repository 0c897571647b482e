/*
 * Loads one language's texts from JSON into a flat table and looks them up by dotted key. Loading
 * does not fail: a missing or broken file leaves the table empty, and translate then shows the
 * keys themselves.
 */
#include "app/core/format/localization.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace velarin::app {
namespace {

// Walks the nested objects and joins their names with dots. Only strings are kept; numbers, arrays
// and null are passed over without an error.
void flatten(const QJsonObject& object, const QString& prefix, QHash<QString, QString>& out) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + '.' + it.key();
        if (it->isObject()) flatten(it->toObject(), key, out);
        else if (it->isString()) out.insert(key, it->toString());
    }
}

}  // namespace

Localization::Localization(QString language, QHash<QString, QString> texts)
    : language_(std::move(language)), texts_(std::move(texts)) {}

Localization Localization::fromJson(const QString& language, const QByteArray& json) {
    QHash<QString, QString> texts;
    // Text that is not valid JSON, or whose top level is not an object, gives an empty object here
    // and so no texts.
    flatten(QJsonDocument::fromJson(json).object(), QString(), texts);
    return Localization(language, std::move(texts));
}

Localization Localization::load(const QString& language) {
    QFile file(QStringLiteral(":/translations/%1.json").arg(language));
    // The language is kept even without its file, so isRtl still answers for it.
    if (!file.open(QIODevice::ReadOnly)) return Localization(language, {});
    return fromJson(language, file.readAll());
}

QString Localization::translate(const QString& key, const QHash<QString, QString>& values) const {
    auto it = texts_.constFind(key);
    if (it == texts_.constEnd()) return key;
    QString text = *it;
    // In a right-to-left sentence a size, a path or a version keeps its own order: "(3.2 GB)" must not
    // turn into "(GB 3.2)". Each value is isolated and takes the direction of its first strong letter.
    for (auto v = values.constBegin(); v != values.constEnd(); ++v)
        text.replace('{' + v.key() + '}', isRtl() ? isolated(v.value()) : v.value());
    return text;
}

QString isolated(const QString& text) {
    // fmtBytes hands over sizes already isolated, and translate isolates its values again; without
    // this check the marks would be nested.
    if (text.startsWith(QChar(0x2068)) && text.endsWith(QChar(0x2069))) return text;
    return QChar(0x2068) + text + QChar(0x2069);
}

QString startLanguage(const Preferences& preferences, const QLocale& system) {
    const QString saved = preferences.value(QStringLiteral("locale")).toString();
    // A preference that was not saved reads as an empty string, which is not in the list, so the
    // system's language is tried next.
    if (Localization::kLanguages.contains(saved)) return saved;
    const QString code = QLocale::languageToCode(system.language());
    return Localization::kLanguages.contains(code) ? code : QStringLiteral("en");
}

}  // namespace velarin::app
