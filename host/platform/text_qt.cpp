/*
 * Lower-cases and counts UTF-8 text by way of Qt's UTF-16 strings and Unicode tables.
 */
#include <QString>
#include <QTextBoundaryFinder>

#include "host/platform/text.h"

namespace velarin::platform {

std::string lowerCased(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toLower().toStdString();
}

std::size_t characterCount(std::string_view utf8) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Each boundary past position 0 ends one character; toNextBoundary answers -1 after the last.
    std::size_t count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

}  // namespace velarin::platform
