#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "app/core/format/format.h"

using namespace velarin::app;

namespace {

QHash<QString, QString> flatTexts(const QString& language) {
    QFile file(QStringLiteral(":/translations/%1.json").arg(language));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << language.toStdString();
    QHash<QString, QString> out;
    std::function<void(const QJsonObject&, const QString&)> walk = [&](const QJsonObject& o, const QString& prefix) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = prefix.isEmpty() ? it.key() : prefix + '.' + it.key();
            if (it->isObject()) walk(it->toObject(), key);
            else out.insert(key, it->toString());
        }
    };
    walk(QJsonDocument::fromJson(file.readAll()).object(), QString());
    return out;
}

QSet<QString> placeholders(const QString& text) {
    QSet<QString> names;
    static const QRegularExpression pattern(QStringLiteral("\\{([A-Za-z]+)\\}"));
    for (auto it = pattern.globalMatch(text); it.hasNext();) names.insert(it.next().captured(1));
    return names;
}

TEST(Translations, BothLanguagesHoldTheSameKeysAndPlaceholders) {
    const auto en = flatTexts("en");
    const auto fa = flatTexts("fa");
    ASSERT_FALSE(en.isEmpty());
    EXPECT_EQ(QSet<QString>(en.keyBegin(), en.keyEnd()), QSet<QString>(fa.keyBegin(), fa.keyEnd()));
    for (auto it = en.begin(); it != en.end(); ++it) {
        EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
        EXPECT_EQ(placeholders(it.value()), placeholders(fa.value(it.key()))) << it.key().toStdString();
    }
}

TEST(Translations, EveryKeyTheCodeUsesExists) {
    const auto en = flatTexts("en");
    static const QRegularExpression literal(QStringLiteral(
        "\"((?:common|nav|dashboard|junk|large|dupes|apps|optimize|disk|settings|about|update|app)\\.[A-Za-z0-9_.]+)\""));
    int checked = 0;
    for (QDirIterator it(QStringLiteral(VELARIN_SOURCE_DIR "/app"), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(file.readAll());
        for (auto m = literal.globalMatch(source); m.hasNext();) {
            const QString key = m.next().captured(1);
            if (key == QLatin1String("update.dismissed")) continue;  // a preference, not a text
            // A prefix (as trPlatform takes) counts when texts exist below it.
            const bool found = en.contains(key) || std::any_of(en.keyBegin(), en.keyEnd(), [&](const QString& k) {
                                   return k.startsWith(key + '.');
                               });
            EXPECT_TRUE(found) << key.toStdString() << " in " << file.fileName().toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(Translations, LoadedTextsFormatInBothLanguages) {
    const Localization fa = Localization::load("fa");
    EXPECT_EQ(fmtBytes(1500, fa), isolated(QString::fromUtf8("۱.۵ کیلوبایت")));
    EXPECT_EQ(Localization::load("en").translate("common.daysAgo", {{"count", "3"}}), "3 days ago");
    EXPECT_EQ(trPlatform("junk.catHint", "userCache", Localization::load("en")),
#if defined(__APPLE__)
              "~/Library/Caches"
#else
              "~/.cache"
#endif
    );
}

}  // namespace
