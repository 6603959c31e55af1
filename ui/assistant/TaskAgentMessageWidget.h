#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace Ui
{
class TaskAgentMessageWidget;
}

// One answer of the assistant: a white bubble on the left beside the
// assistant's logo. Its text grows while the answer streams in; link buttons
// can be added below the text. The text is always shown as plain text: the
// server's words are never read as markup.
//
// A word-wrapped label lays out its whole text each time the text changes,
// at a cost that grows with the text: the bubble shows at most
// MAX_SHOWN_CHARS characters, followed by CUT_NOTE when the text is longer, so
// that no change of a long answer holds the window up. The stored text stays
// whole.
class TaskAgentMessageWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MAX_SHOWN_CHARS = 8000;
    // Said in the bubble where a text is cut.
    static const QString CUT_NOTE;

    explicit TaskAgentMessageWidget(QWidget* parent = nullptr);
    ~TaskAgentMessageWidget() override;

    // Replaces the stored text (replace) or appends to it, shows the whole
    // text (up to MAX_SHOWN_CHARS) and resizes the bubble to it.
    void addMessageText(const QString& text, bool replace);
    // The same, but the label keeps showing the text it had until
    // showMessageText(): a batch of streamed pieces then costs one layout of
    // the whole text, not one per piece.
    void storeMessageText(const QString& text, bool replace);
    void showMessageText();
    QString getMessageText() const { return messageText_; }
    // What the label shows.
    QString shownMessageText() const;

    // Appends a link button to the bubble's foot; the callback is taken over.
    void addMessageTextButton(const QString& text, std::function<void()>& callback);

private:
    Ui::TaskAgentMessageWidget* ui;
    QString messageText_;
};
