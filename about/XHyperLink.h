// A static text of a dialog turned into a hyperlink: coloured, underlined, with a hand cursor and a
// tooltip; a click opens its target and/or tells the parent window.
#pragma once

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// The message a link sends its parent when it is clicked with "notify parent" on: an event of
// this type (a CXHyperLinkClickedEvent), registered once when the program starts.
extern const QEvent::Type WM_XHYPERLINK_CLICKED;

// The registered message with its two parameters: the control id of the link, and 0.
class CXHyperLinkClickedEvent : public QEvent {
public:
    explicit CXHyperLinkClickedEvent(int id) : QEvent(WM_XHYPERLINK_CLICKED), wParam(id) {}
    const int wParam;
    const int lParam = 0;
};

// The warning beep of a link that could not be opened. It goes through a replaceable function
// (QApplication::beep by default); SetMessageBeep installs another and returns the previous one.
using MessageBeepFunction = std::function<void()>;
MessageBeepFunction SetMessageBeep(MessageBeepFunction beep);
void MessageBeep();

class CXHyperLink : public QLabel {
    Q_OBJECT
public:
    // Results of OpenLinkTarget in the shell's convention: above 32 is success.
    static constexpr int kEmptyTarget = 36;
    static constexpr int kShellOpened = 42; // the desktop's opener took the target
    static constexpr int kShellFailed = 31; // no program is associated with the target

    CXHyperLink();
    ~CXHyperLink() override;

    // Binds the link to the label with that id (objectName) among the children of parent: the
    // link takes the label's place, geometry, text, alignment, font and id, and the label goes.
    // False when there is no such label.
    bool SubclassDlgItem(int id, QWidget* parent);

    void SetLinkTarget(const QString& target);
    QString GetLinkTarget() const { return m_strLink; }
    void SetColours(const QColor& link, const QColor& visited, const QColor& hover);
    QColor GetLinkColour() const { return m_crLinkColour; }
    QColor GetVisitedColour() const { return m_crVisitedColour; }
    QColor GetHoverColour() const { return m_crHoverColour; }
    // The colour the text is drawn in now.
    QColor CurrentTextColour() const;
    // The colour the background is erased with; none means the dialog's face colour.
    void SetBackgroundColour(const std::optional<QColor>& colour);
    void SetVisited(bool visited);
    bool GetVisited() const { return m_bVisited; }
    bool IsHovering() const { return m_bIsHovering; }
    // -1 underlined only while the mouse is over the link, 0 never, 1 always.
    void SetUnderline(int mode);
    int GetUnderline() const { return m_nUnderline; }
    void SetAutoSize(bool fitToText);
    void SetNotifyParent(bool notify) { m_bNotifyParent = notify; }
    void SetOpenTarget(bool open) { m_bOpenTarget = open; }
    void SetNewWindowVerb(bool newWindow) { m_bNewWindowVerb = newWindow; }
    void EnableTooltip(bool active);
    // Replaces the text: the old one is wiped at once, the new one set and the link fitted to it.
    void SetWindowText(const QString& text);

    // Opens location with the desktop's opener, or, when that reports failure, with the browser
    // registered for ".htm" files; neither is waited for. done gets the result in the shell's
    // convention (above 32 is success; the registered browser gives 32 when it was started and 2
    // when it was not) once it is known: at once for an empty location, else when the desktop's
    // opener has ended, on the main thread.
    static void OpenLinkTarget(const QString& location, bool newWindowVerb,
                               std::function<void(int result)> done);

    // Period of the timer that notices the mouse leaving the link.
    static constexpr int kHoverTimerMs = 100;

signals:
    // Sent with the control id when a click is reported to the parent.
    void clicked(int id);

protected:
    // Done when the link is bound to its label.
    virtual void PreSubclassWindow();
    void FitToText();
    void ChooseLinkCursor();
    // The click: opens the target and/or notifies the parent.
    void OnClicked();
    // The result of opening target, which the click asked for while the link was visitedBefore.
    void OnOpened(int result, const QString& target, bool visitedBefore);

    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The second press of a double-click is not another click.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTimer();
    void ApplyTextColour();
    bool IsWindow() const { return m_bBound; }

    QColor m_crLinkColour{0, 0, 238};
    QColor m_crVisitedColour{85, 26, 139};
    QColor m_crHoverColour{255, 0, 0};
    std::optional<QColor> m_crBackground;
    bool m_bIsHovering = false;
    bool m_bVisited = false;
    int m_nUnderline = -1;
    bool m_bAdjustToFit = true;
    QString m_strLink;
    QFont m_UnderlineFont;
    QFont m_StdFont;
    bool m_bHasCursor = false;
    bool m_bToolTipCreated = false;
    QTimer m_hoverTimer;
    bool m_bOpenTarget = true;
    bool m_bNotifyParent = false;
    bool m_bToolTip = true;
    bool m_bNewWindowVerb = false;
    bool m_bBound = false;
};
