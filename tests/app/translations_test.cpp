/*
 * Checks the bundled translations against each other and against the sources that look texts up.
 * Each language's nested JSON is flattened into dotted keys, the counted keys are derived from the
 * English "one" forms, and the checks of keys, forms and placeholders build on these two results.
 * Other tests format texts in English and Persian and compare the exact strings. One test reads
 * the sources below VELARIN_SOURCE_DIR at run time, so that folder has to exist on the machine
 * that runs it.
 */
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

// Turns nested objects into dotted keys: {"common": {"items": {"one": "x"}}} becomes
// "common.items.one" with the value "x". A leaf that is not a string comes out as an empty text,
// which the key comparison reports. A file that does not open fails the expectation but still
// returns, with an empty map.
QHash<QString, QString> flatTexts(const QString& language) {
    QFile file(QStringLiteral(":/translations/%1.json").arg(language));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << language.toStdString();
    QHash<QString, QString> out;
    // A std::function and not a plain lambda, because the walk calls itself by name for each
    // nested object.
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

// A set, so neither the order nor the repetition of placeholders matters: languages may arrange a
// sentence as they need. Names consist of letters only; "{shown} of {count}" yields shown and
// count.
QSet<QString> placeholders(const QString& text) {
    QSet<QString> names;
    static const QRegularExpression pattern(QStringLiteral("\\{([A-Za-z]+)\\}"));
    for (auto it = pattern.globalMatch(text); it.hasNext();) names.insert(it.next().captured(1));
    return names;
}

// A text counted in plural forms sits below its key as "KEY.one", "KEY.other"; each language holds the
// forms its own rule picks. English always has "one", so its "one" forms name the counted keys
// ("disk.other" is a text of its own).
QSet<QString> pluralKeys(const QHash<QString, QString>& en) {
    // Dropping the last part of the key gives the counted key: "common.items.one" yields
    // "common.items".
    QSet<QString> out;
    for (auto it = en.keyBegin(); it != en.keyEnd(); ++it)
        if (it->endsWith(QLatin1String(".one"))) out.insert(it->section('.', 0, -2));
    return out;
}

TEST(Translations, BothLanguagesHoldTheSameKeysAndPlaceholders) {
    const auto en = flatTexts("en");
    const auto fa = flatTexts("fa");
    ASSERT_FALSE(en.isEmpty());
    const QSet<QString> counted = pluralKeys(en);
    // Maps a plural form to its counted key and leaves other keys alone: "common.items.other"
    // becomes "common.items", while "disk.other" stays because "disk" is not counted.
    auto textKey = [&](const QString& key) {
        const QString parent = key.section('.', 0, -2);
        return counted.contains(parent) ? parent : key;
    };
    // Folding makes the languages comparable though they hold different forms: English "one" and
    // "other" and the lone Persian "other" all become one key.
    auto folded = [&](const QHash<QString, QString>& texts) {
        QSet<QString> keys;
        for (auto it = texts.keyBegin(); it != texts.keyEnd(); ++it) keys.insert(textKey(*it));
        return keys;
    };
    EXPECT_EQ(folded(en), folded(fa));
    for (const auto* texts : {&en, &fa})
        for (auto it = texts->begin(); it != texts->end(); ++it) {
            EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
            // Every form of every language says the same things: the "other" form of the other language.
            const QString key = textKey(it.key());
            // The "other" form is the reference because both languages must have it, as the loop
            // below demands. A missing key reads as an empty text without placeholders, so it
            // shows up as a mismatch whenever the form at hand has some.
            const QString other = counted.contains(key) ? key + ".other" : key;
            EXPECT_EQ(placeholders(it.value()), placeholders(en.value(other))) << it.key().toStdString();
            EXPECT_EQ(placeholders(it.value()), placeholders(fa.value(other))) << it.key().toStdString();
        }
    // English tells one thing from many; Persian keeps the noun singular after any number.
    EXPECT_FALSE(counted.isEmpty());
    for (const QString& key : counted) {
        EXPECT_TRUE(en.contains(key + ".other")) << key.toStdString();
        EXPECT_TRUE(fa.contains(key + ".other") && !fa.contains(key + ".one") && !fa.contains(key)) << key.toStdString();
        // Together with the comparison above, this forces {count} into the "one" form as well, so
        // a number written out by hand in it is caught.
        EXPECT_TRUE(placeholders(en.value(key + ".other")).contains("count")) << key.toStdString();
    }
}

TEST(Translations, CountedTextsAgreeWithTheirNumber) {
    const Localization en = Localization::load("en");
    const Localization fa = Localization::load("fa");
    const QString fa1 = isolated(QString::fromUtf8("۱"));
    struct Case {
        // A reference, so both Localization objects have to be declared before the table and
        // outlive it.
        const Localization& loc;
        const char* key;
        std::int64_t count;
        QString text;
    };
    // Only 1 takes the singular in English: 0, 21 and 1001 all read as plural, and 1001 also shows
    // the thousands separator. In Persian the number alone is isolated, not the noun after it.
    const Case cases[] = {
        {en, "common.items", 1, "1 item"},
        {en, "common.items", 0, "0 items"},
        {en, "common.items", 2, "2 items"},
        {en, "common.items", 1001, "1,001 items"},
        {en, "common.files", 1, "1 file"},
        {en, "common.deleteConfirmTitle", 1, "Delete 1 item?"},
        {en, "common.deleteConfirmTitle", 21, "Delete 21 items?"},
        {en, "common.failedCount", 1, "1 item could not be removed"},
        {en, "scan.unreadable", 1, "1 folder could not be read"},
        {en, "common.daysAgo", 2, "2 days ago"},
        {fa, "common.items", 1, fa1 + QString::fromUtf8(" مورد")},
        {fa, "common.files", 3, isolated(QString::fromUtf8("۳")) + QString::fromUtf8(" فایل")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trCount(c.key, c.count, c.loc), c.text) << c.key << " " << c.count << " " << c.loc.language().toStdString();
    // The count fills its own placeholder and picks the form, while the extra arguments fill the
    // rest. The noun agrees with the count, not with the size.
    EXPECT_EQ(trCount("dupes.found", 1, en, {{"size", "5 MB"}}), "1 group · 5 MB wasted");
    EXPECT_EQ(trCount("large.foundOf", 1, en, {{"shown", "1"}, {"size", "5 MB"}}), "1 of 1 file · 5 MB");
}

// A middle dot beside Persian digits reads as the digit zero: Persian lines separate facts with its comma.
TEST(Translations, PersianSeparatesFactsWithItsComma) {
    const Localization en = Localization::load("en");
    const Localization fa = Localization::load("fa");
    EXPECT_EQ(factSeparator(en), QString::fromUtf8(" · "));
    EXPECT_EQ(factSeparator(fa), QString::fromUtf8("، "));
    // The separator covers lines joined in code; this loop covers dots written into the
    // translations themselves.
    const auto texts = flatTexts("fa");
    for (auto it = texts.begin(); it != texts.end(); ++it)
        EXPECT_FALSE(it.value().contains(QChar(0x00B7))) << it.key().toStdString();
}

TEST(Translations, EveryKeyTheCodeUsesExists) {
    const auto en = flatTexts("en");
    const QSet<QString> counted = pluralKeys(en);
    // Finds quoted strings that start with one of these sections and a dot. Keys put together at
    // run time are not seen, and a new section is checked only once it is listed here.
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
        // A counted text looked up as a plain one shows its key, or "1 items": it goes through trCount.
        static const QRegularExpression plainLookup(QStringLiteral("(?:\\btr|translate)\\(\\s*\"([A-Za-z0-9_.]+)\""));
        // The pattern wants the bracket right after "tr", so trCount( and trPlatform( do not
        // match, and a counted key may still be passed to them.
        for (auto m = plainLookup.globalMatch(source); m.hasNext();) {
            const QString key = m.next().captured(1);
            EXPECT_FALSE(counted.contains(key)) << key.toStdString() << " in " << file.fileName().toStdString();
        }
    }
    // Without this, a wrong folder or a pattern that no longer matches would check nothing and
    // still pass.
    EXPECT_GT(checked, 0);
}

TEST(Translations, LoadedTextsFormatInBothLanguages) {
    const Localization fa = Localization::load("fa");
    // 1500 bytes are 1.5 decimal kilobytes, written with Persian digits and the Persian decimal
    // mark. Number and unit are isolated as one piece here, unlike a counted text.
    EXPECT_EQ(fmtBytes(1500, fa), isolated(QString::fromUtf8("۱٫۵ کیلوبایت")));
    EXPECT_EQ(trCount("common.daysAgo", 3, Localization::load("en")), "3 days ago");
    // The key is completed for the platform the test is built on, so the expected folder has to be
    // chosen at compile time too.
    EXPECT_EQ(trPlatform("junk.catHint", "userCache", Localization::load("en")),
#if defined(__APPLE__)
              "~/Library/Caches"
#else
              "~/.cache"
#endif
    );
}

}  // namespace
