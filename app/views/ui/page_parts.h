#pragma once

#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>
#include <optional>

#include "app/views/ui/controls.h"
#include "app/views/ui/vl_context.h"

class QVBoxLayout;

namespace velarin::app {

class ThemedLabel;

// Where the desktop lets the user grant access to every file; none where there is no such place.
std::optional<QUrl> privacyPaneUrl();

// What a delete did: freed bytes in green, or, when nothing was freed and something failed, the
// failures in red with the permission hint. Its `stopped` variant heads the findings of a scan the user
// stopped, in amber, saying that they are only what was found so far.
class ResultBanner : public QWidget {
    Q_OBJECT  // so that qobject_cast and findChildren tell a banner from any other widget

public:
    ResultBanner(VLContext& context, std::int64_t freed, std::int64_t failed, std::function<void()> close,
                 const QString& detail = {}, QWidget* parent = nullptr);
    // The banner over a stopped scan's partial findings; `close` may be empty (then it has no close button).
    static ResultBanner* stopped(VLContext& context, std::function<void()> close = {}, QWidget* parent = nullptr);
    // A delete the user cancelled: what it freed, how many items went and how many stayed.
    static ResultBanner* deleteCancelled(VLContext& context, std::int64_t freed, std::int64_t removed, std::int64_t left,
                                         std::function<void()> close = {}, QWidget* parent = nullptr);
    bool isBad() const { return tone_ == Tone::bad; }
    bool isStopped() const { return tone_ == Tone::stopped; }
    QString message() const { return message_; }
    QString hint() const { return hint_; }
    bool hasPrivacyButton() const { return privacy_ != nullptr; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    enum class Tone { good, bad, stopped };
    ResultBanner(VLContext& context, Tone tone, QWidget* parent);
    // The row: the tone's icon, the message over `column`'s further lines, and the close button.
    void layOut(QVBoxLayout* column, std::function<void()> close);

    VLContext& context_;
    Tone tone_;
    QString message_;
    QString hint_;
    QWidget* privacy_ = nullptr;
};

// The floating bar under a list: how much is selected, select or deselect all, and the action.
class SelectionBar : public QWidget {
public:
    SelectionBar(VLContext& context, const QString& actionLabel, std::function<void()> action,
                 std::function<void()> deselectAll, std::function<void()> selectAll = {}, QWidget* parent = nullptr);
    void setSelection(std::int64_t count, std::int64_t bytes, bool busy);
    // Another action on the selection, placed before the main button; like it (and "Deselect all"), it is
    // dimmed and inert while nothing is selected, and also while busy.
    void addSelectionAction(Pressable* button, std::function<void()> action);
    GradientButton& actionButton() const { return *button_; }
    QString summary() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    VLContext& context_;
    std::function<void()> action_;
    std::function<void()> deselectAll_;
    ThemedLabel* summary_;
    Pressable* none_;
    GradientButton* button_;
    std::vector<std::pair<Pressable*, std::function<void()>>> more_;
    std::int64_t count_ = 0;
    bool busy_ = false;
};

// A page: the header, the body taking the height, and the selection bar at the bottom when given.
class PageScaffold : public QWidget {
public:
    PageScaffold(QWidget* header, QWidget* body, SelectionBar* bar = nullptr, QWidget* parent = nullptr);
};

// The folder a scan starts from; a click chooses another one while enabled.
class FolderPill : public Pressable {
    Q_OBJECT

public:
    FolderPill(VLContext& context, const QString& path, std::function<void()> tap, QWidget* parent = nullptr);
    void setPath(const QString& path);
    void setEnabledFlag(bool enabled);
    QString label() const;
    QString accessibleLabel() const override { return label(); }
    QString accessibleHelp() const override { return path_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool ready() const override { return enabled_; }
    void refresh() override;

private:
    VLContext& context_;
    QString path_;
    bool enabled_ = true;
};

}  // namespace velarin::app
