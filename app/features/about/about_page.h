#pragma once

#include <QAbstractButton>
#include <QUrl>

#include <functional>

#include "app/views/ui/icons.h"
#include "app/views/ui/vl_context.h"

namespace velarin::app {

// Who makes the product and how to reach them: values of the build.
struct DeveloperCard {
    QString latinName;
    QString persianName;
    QChar initial;
    QString contact;  // an e-mail address
    QString website;  // https address
    QString websiteLabel;
    static const DeveloperCard& ofBuild();
};

// The mail link for `address`, with "Velarin" as the subject.
QUrl mailLink(const QString& address);

// A pressable line: an icon in the accent, a left-to-right underlined text.
class LinkRow : public QAbstractButton {
    Q_OBJECT

public:
    LinkRow(Theme& theme, Icon icon, const QString& text, std::function<void()> press, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Theme& theme_;
    Icon icon_;
};

// The about section: the product, its developer and the ways to get in touch.
class AboutPage : public QWidget {
public:
    explicit AboutPage(VLContext& context, QWidget* parent = nullptr);
};

}  // namespace velarin::app
