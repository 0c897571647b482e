/*
 * Builds the about page and paints its custom parts. The AboutPage constructor fills three cards,
 * for the product, the developer and the licences, and sets them in a scrolling column of limited
 * width. The developer's details come from build macros through DeveloperCard::ofBuild(), and the
 * language decides which name stands first and on which side the lines start. LinkRow paints
 * itself and hands a press to its callback, through which the page opens links by way of the
 * context. The logo's animation is paused while motion is not allowed.
 */
#include "app/features/about/about_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTextOption>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "app/core/format/format.h"
#include "app/views/ui/cards.h"
#include "app/views/ui/controls.h"
#include "app/views/ui/dialogs.h"
#include "app/views/ui/labels.h"
#include "app/views/ui/motion.h"
#include "app/views/ui/page_parts.h"

namespace velarin::app {
namespace {

// The version shown on the page. The update check sends UpdateNotifier::kRunningVersion, a
// separate constant, so a new version number has to go into both.
constexpr const char* kVersion = "1.0.0";

// What the program is built with, each under its own licence; the package's copyright file carries the
// full texts. Names and licences are proper names, the same in every language.
struct BuiltWith {
    const char* name;
    const char* licence;
};
constexpr BuiltWith kBuiltWith[] = {
    {"Vazirmatn", "SIL Open Font License 1.1 (OFL-1.1)"},
    {"Material Symbols", "Apache License 2.0 (Apache-2.0)"},
    {"CLI11", "BSD 3-Clause License (BSD-3-Clause)"},
    {"Qt", "GNU Lesser General Public License 3.0 (LGPL-3.0-only)"},
};

// A small upper-cased caption.
ThemedLabel* caption(Theme& theme, const QString& text) {
    return new ThemedLabel(text.toUpper(), TextRole::faint, uiFont(8, QFont::Bold), theme);
}

// The product's name in the brand gradient.
class GradientTitle : public QWidget {
public:
    explicit GradientTitle(const QString& text) : text_(text) {
        setFont(uiFont(26, QFont::Bold));
        setFixedHeight(fontMetrics().height() + 4);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font());
        // The box is as wide as the words, not as the widget, so the whole gradient falls on the
        // letters however wide the page is. Text is filled with the pen's brush, which is why the
        // gradient goes into the pen.
        const int width = fontMetrics().horizontalAdvance(text_);
        const QRectF box((this->width() - width) / 2.0, 0, width, height());
        p.setPen(QPen(QBrush(vl::brandGradient(box)), 1));
        p.drawText(box, Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// The logo, floating gently up and down while motion is allowed.
class FloatingLogo : public QWidget {
public:
    explicit FloatingLogo(const Theme& theme) {
        setFixedSize(112, 120);
        logo_ = QPixmap(":/branding/logo_512.png");
        // One loop goes up and back down: the end value equals the start value, so the endless
        // repeat has no jump.
        float_.setStartValue(0.0);
        float_.setKeyValueAt(0.5, 1.0);
        float_.setEndValue(0.0);
        float_.setDuration(3600);
        float_.setLoopCount(-1);
        float_.setEasingCurve(QEasingCurve::InOutSine);
        // Six pixels of travel: a repaint for each half pixel moved, not for every animation frame, and
        // the logo scaled once, so the page costs an idle window next to nothing.
        connect(&float_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            // Twelve steps of half a pixel: a value of 0.52 gives 6.24, rounded to step 6, which
            // paintEvent turns into a lift of 3 pixels.
            const int step = static_cast<int>(std::lround(value.toDouble() * 12));
            if (step == step_) return;
            step_ = step;
            update();
        });
        // Only a paused animation can be resumed, so one that was never started takes the last
        // branch. Calling start() on a running animation changes nothing, which lets this run
        // again at each notice.
        watchMotion(this, theme, [this, &theme] {
            if (!motionAllowed(this, theme)) float_.pause();
            else if (float_.state() == QAbstractAnimation::Paused) float_.resume();
            else float_.start();
        });
        setAccessibleName("Velarin");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double lift = step_ / 2.0;
        const qreal ratio = devicePixelRatioF();
        // The scaled copy fits one pixel ratio and is made again when the window moves to a screen
        // with another. At a ratio of 2 it is 208 pixels wide, and setDevicePixelRatio makes it
        // draw as 104.
        if (scaled_.isNull() || scaled_.devicePixelRatio() != ratio) {
            scaled_ = logo_.scaled(QSize(104, 104) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            scaled_.setDevicePixelRatio(ratio);
        }
        // The top edge moves from 8 at rest to 2 at step 12, so a logo 104 high stays within the
        // fixed height of 120 at both ends.
        p.drawPixmap(QPointF(4, 2 + 6 - lift), scaled_);
    }

private:
    // Kept at full size, so that each new scaled_ is made from the original and not from an
    // earlier reduction.
    QPixmap logo_;
    QPixmap scaled_;
    int step_ = 0;
    QVariantAnimation float_;
};

// The initial on a rounded square of the brand gradient.
class Avatar : public QWidget {
public:
    explicit Avatar(QChar initial) : initial_(initial) { setFixedSize(52, 52); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(vl::brandGradient(box));
        p.drawRoundedRect(box, 14, 14);
        // The pen was switched off for the rounded square; without setting one again the letter
        // would not be drawn.
        p.setPen(vl::ink);
        p.setFont(uiFont(18, QFont::Bold));
        p.drawText(box, Qt::AlignCenter, QString(initial_));
    }

private:
    QChar initial_;
};

}  // namespace

// Built on the first call and shared from then on, so the reference stays valid until the program
// ends. The initial is the first byte of the Latin name read as Latin-1, so that name has to begin
// with a plain Latin letter. The website's label is its host alone, without scheme or path.
const DeveloperCard& DeveloperCard::ofBuild() {
    static const DeveloperCard card{QStringLiteral(VELARIN_DEVELOPER_NAME), QString::fromUtf8(VELARIN_DEVELOPER_NAME_FA),
                                    QChar(QLatin1Char(VELARIN_DEVELOPER_NAME[0])), QStringLiteral(VELARIN_CONTACT),
                                    QStringLiteral(VELARIN_WEBSITE), QUrl(QStringLiteral(VELARIN_WEBSITE)).host()};
    return card;
}

// A mailto link has no host: the address goes in as the path and the subject as the query. QUrl
// does the escaping, so callers pass the address as plain text.
QUrl mailLink(const QString& address) {
    QUrl url;
    url.setScheme("mailto");
    url.setPath(address);
    QUrlQuery query;
    query.addQueryItem("subject", "Velarin");
    url.setQuery(query);
    return url;
}

// --- LinkRow

LinkRow::LinkRow(Theme& theme, Icon icon, const QString& text, std::function<void()> press, QWidget* parent)
    : QAbstractButton(parent), theme_(theme), icon_(icon) {
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(uiFont(10.5));
    // An empty callback is allowed and makes the row do nothing. Going through clicked() lets the
    // keyboard press the row as well as the mouse.
    connect(this, &QAbstractButton::clicked, this, [press = std::move(press)] {
        if (press) press();
    });
    // The colours are read from the theme while painting, so a repaint is enough to follow a
    // change.
    connect(&theme, &Theme::changed, this, qOverload<>(&QWidget::update));
}

// The 40 pixels are the 28 before the words, icon and gap, and 12 to spare: a text 100 wide asks
// for 140. The offsets in paintEvent depend on this sum.
QSize LinkRow::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 40, 30}; }

void LinkRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VLColors& vl = theme_.vl();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double textWidth = fontMetrics().horizontalAdvance(text());
    // Right to left, the icon moves to the other edge and the words end beside it. In a row 200
    // wide with a text of 100, the icon covers 180 to 198 and the words begin at 72.
    const QRectF iconBox(rtl ? width() - 20 : 0, (height() - 18) / 2.0, 18, 18);
    paintIcon(p, iconBox, icon_, 18, vl::accent);
    // The extra pixel makes up for the rounded text width: QTextOption wraps by default, and a box
    // slightly too narrow could push the last word to a second line.
    const QRectF words(rtl ? width() - 28 - textWidth : 28, 0, textWidth + 1, height());
    QTextOption option(Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute);
    // An address reads left to right in every language.
    option.setTextDirection(Qt::LeftToRight);
    p.setPen(vl.text);
    p.setFont(font());
    p.drawText(words, text(), option);
    QColor underline = vl::accent;
    underline.setAlphaF(0.5f);
    // The line is placed from the middle of the row: with a height of 30 and an ascent of 14 it
    // lies at 15 + 7 + 2 = 24.
    const double baseline = height() / 2.0 + fontMetrics().ascent() / 2.0 + 2;
    p.setPen(QPen(underline, 1));
    p.drawLine(QPointF(words.left(), baseline), QPointF(words.right(), baseline));
    if (hasFocus()) {
        // The ring is inset by one pixel because half of its 2 pixel pen falls outside the
        // rectangle and would be cut off at the widget's edge.
        p.setPen(QPen(vl::accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

// --- AboutPage

AboutPage::AboutPage(VLContext& context, QWidget* parent) : QWidget(parent) {
    Theme& theme = context.theme();
    const DeveloperCard& developer = DeveloperCard::ofBuild();

    auto* product = new QWidget();
    auto* productColumn = new QVBoxLayout(product);
    productColumn->setSpacing(6);
    productColumn->addWidget(new FloatingLogo(theme), 0, Qt::AlignHCenter);
    productColumn->addWidget(new GradientTitle("Velarin"));
    // Wrapping lets a longer translation grow downwards instead of widening the column.
    auto centred = [&theme](const QString& text, TextRole role, const QFont& font) {
        auto* label = new ThemedLabel(text, role, font, theme);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        return label;
    };
    productColumn->addWidget(
        centred(context.tr("app.version", {{"version", localizeDigits(kVersion, context.loc())}}), TextRole::dim, uiFont(10)));
    productColumn->addWidget(centred(context.tr("app.tagline"), TextRole::faint, uiFont(10)));
    productColumn->addSpacing(6);
    productColumn->addWidget(centred(context.tr("about.description"), TextRole::text, uiFont(10.5)));
    auto* productCard = new GlassCard(theme, product, 24);
    productCard->setGlow(true);

    auto* person = new QWidget();
    auto* personColumn = new QVBoxLayout(person);
    personColumn->setSpacing(10);
    personColumn->addWidget(caption(theme, context.tr("about.developer")));
    auto* who = new QHBoxLayout();
    who->setSpacing(14);
    who->addWidget(new Avatar(developer.initial));
    // Persian puts the Persian name first and in bold, with the Latin one dimmed below; every
    // other language swaps them. The same flag picks the side on which names and licences start.
    const bool persian = context.loc().language() == "fa";
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    // Both names line up at the reading start, whichever script each is in.
    const Qt::Alignment start = Qt::AlignAbsolute | Qt::AlignVCenter | (persian ? Qt::AlignRight : Qt::AlignLeft);
    auto* first = new ThemedLabel(persian ? developer.persianName : developer.latinName, TextRole::text,
                                  uiFont(12, QFont::Bold), theme);
    auto* second = new ThemedLabel(persian ? developer.latinName : developer.persianName, TextRole::dim, uiFont(10), theme);
    first->setAlignment(start);
    second->setAlignment(start);
    names->addWidget(first);
    names->addWidget(second);
    who->addLayout(names, 1);
    personColumn->addLayout(who);
    personColumn->addSpacing(4);
    personColumn->addWidget(caption(theme, context.tr("about.contact")));

    auto* mail = new QHBoxLayout();
    mail->setSpacing(6);
    // The address is copied into the callback, but the context is held by reference and has to
    // outlive the page.
    auto* mailRow = new LinkRow(theme, Icon::atSign, developer.contact,
                                [&context, address = developer.contact] { context.openUrl(mailLink(address)); });
    mailRow->setAccessibleName(developer.contact);
    mail->addWidget(mailRow);
    auto* copy = new IconGhostButton(theme, Icon::copy, 28);
    copy->setToolTip("Copy");
    copy->setAccessibleName("Copy");
    copy->setAction([&context, address = developer.contact] {
        QGuiApplication::clipboard()->setText(address);
        showToast(context, address);
    });
    mail->addWidget(copy);
    // The stretch takes the spare width, so the copy button stays next to the address.
    mail->addStretch(1);
    personColumn->addLayout(mail);
    auto* site = new LinkRow(theme, Icon::globe, developer.websiteLabel,
                             [&context, url = developer.website] { context.openUrl(QUrl(url)); });
    site->setAccessibleName(developer.websiteLabel);
    auto* siteLine = new QHBoxLayout();
    siteLine->addWidget(site);
    siteLine->addStretch(1);
    personColumn->addLayout(siteLine);
    auto* personCard = new GlassCard(theme, person, 22);

    auto* licences = new QWidget();
    auto* licenceColumn = new QVBoxLayout(licences);
    licenceColumn->setSpacing(6);
    licenceColumn->addWidget(caption(theme, context.tr("about.licences")));
    auto* own = new ThemedLabel(context.tr("about.licencesNote"), TextRole::dim, uiFont(10), theme);
    own->setWordWrap(true);
    licenceColumn->addWidget(own);
    // The lines follow the order of kBuiltWith; a new entry there needs no change here.
    for (const BuiltWith& part : kBuiltWith) {
        auto* line = new ThemedLabel(QString::fromUtf8(part.name) + QStringLiteral(" \u2014 ") + QString::fromUtf8(part.licence),
                                     TextRole::text, uiFont(10), theme);
        // Latin names read left to right, lined up at the reading start of the page.
        line->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (persian ? Qt::AlignRight : Qt::AlignLeft));
        licenceColumn->addWidget(line);
    }
    auto* licenceCard = new GlassCard(theme, licences, 22);

    auto* content = new QWidget();
    content->setMaximumWidth(720);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(16);
    column->addWidget(productCard);
    column->addWidget(personCard);
    column->addWidget(licenceCard);
    column->addWidget(centred(context.tr("about.copyright"), TextRole::faint, uiFont(9)));
    column->addStretch(1);

    auto* centre = new QWidget();
    auto* line = new QHBoxLayout(centre);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    // With stretches of 1, 100 and 1 the content takes nearly all the width until it reaches its
    // maximum of 720. A window 500 wide gives it about 490; one 1000 wide gives it 720 and leaves
    // 140 on each side.
    line->addWidget(content, 100);
    line->addStretch(1);
    auto* scroller = new QScrollArea();
    scroller->setWidget(centre);
    // The content follows the width of the view, so labels wrap to fit it; the horizontal scroll
    // bar is off.
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    themeScrollBars(scroller, theme);
    // QScrollArea::setWidget turns background filling on, so this has to come after it.
    centre->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageScaffold(new SectionHeader(theme, context.tr("about.title")), scroller));
}

}  // namespace velarin::app
